// The lock-free queue between the main thread and the audio thread.
#include <gtest/gtest.h>

#include <cstdint>
#include <thread>

#include "engine/audio/SpscQueue.hpp"

namespace {

struct Item {
  std::uint64_t seq;
  std::uint64_t check;  // derived from seq: a torn or stale slot shows up as a mismatch
};

TEST(SpscQueue, HoldsItsCapacityInOrderAndRefusesWhenFull) {
  engine::SpscQueue<Item> q(5);  // rounded up to 8
  ASSERT_EQ(q.Capacity(), 8u);
  Item item{};
  EXPECT_FALSE(q.TryPop(item));
  for (std::uint64_t round = 0; round < 3; ++round) {  // several laps around the ring
    for (std::uint64_t i = 0; i < 8; ++i) EXPECT_TRUE(q.TryPush({round * 8 + i, 0}));
    EXPECT_FALSE(q.TryPush({99, 0}));
    for (std::uint64_t i = 0; i < 8; ++i) {
      ASSERT_TRUE(q.TryPop(item));
      EXPECT_EQ(item.seq, round * 8 + i);
    }
    EXPECT_FALSE(q.TryPop(item));
    EXPECT_TRUE(q.Empty());
  }
}

TEST(SpscQueue, ProducerAndConsumerThreadsLoseAndReorderNothing) {
  constexpr std::uint64_t kCount = 2'000'000;
  engine::SpscQueue<Item> q(64);  // small, so both sides often meet a full or empty ring
  std::thread producer([&] {
    for (std::uint64_t i = 1; i <= kCount; ++i)
      while (!q.TryPush({i, i * 0x9E3779B97F4A7C15ull})) std::this_thread::yield();
  });
  std::uint64_t expected = 1, bad = 0;
  Item item{};
  while (expected <= kCount) {
    if (!q.TryPop(item)) {
      std::this_thread::yield();
      continue;
    }
    if (item.seq != expected || item.check != item.seq * 0x9E3779B97F4A7C15ull) ++bad;
    expected = item.seq + 1;
  }
  producer.join();
  EXPECT_EQ(bad, 0u);
  EXPECT_FALSE(q.TryPop(item));
}

}  // namespace
