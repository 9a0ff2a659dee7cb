#pragma once
// Where the reader makes its events: slabs of 64 KiB, filled one event after another and
// given back when the last event in them is gone. A file's events then lie together in memory
// and cost no heap call each. Each event keeps its own shared_ptr control block, so events
// live and die independently like any shared object, on any thread.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

// Under AddressSanitizer the unused and freed parts of a slab are poisoned, so that it still
// sees every read past an event and every use of a freed one.
#if defined(__SANITIZE_ADDRESS__)
#define MIDI_SLAB_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define MIDI_SLAB_ASAN 1
#endif
#endif

namespace Midi::detail {

// The slab this thread is filling. Plain data, so that reaching it costs no guard.
struct SlabCursor {
  char* next;
  char* end;
  std::int64_t made;
  void* slab;
};
extern thread_local SlabCursor t_slab;

inline constexpr std::size_t kSlabSize = 32 * 1024;  // small enough to come from the heap

// The count of a slab in use starts this high, so that frees (from any thread) can never bring
// it to zero before the slab is retired; retiring takes back what was not allocated.
inline constexpr std::int64_t kSlabBias = std::int64_t{1} << 40;

struct alignas(16) Slab {
  std::atomic<std::int64_t> live{kSlabBias};
};

inline std::int64_t SlabCount(Slab* slab, std::int64_t less) noexcept {
  return slab->live.fetch_sub(less, std::memory_order_acq_rel) - less;
}

void* SlabAllocateSlow(std::size_t bytes);
void SlabFreeSlow(void* p, std::size_t bytes) noexcept;
void SlabDelete(Slab* slab) noexcept;

inline void SlabFree(void* p, std::size_t bytes) noexcept {
#ifdef MIDI_SLAB_ASAN
  SlabFreeSlow(p, bytes);
#else
  (void)bytes;
  auto* slab = reinterpret_cast<Slab*>(reinterpret_cast<std::uintptr_t>(p) & ~(kSlabSize - 1));
  if (SlabCount(slab, 1) == 0) SlabDelete(slab);
#endif
}

inline void* SlabAllocate(std::size_t bytes) {
  bytes = (bytes + 15) & ~std::size_t{15};
#ifdef MIDI_SLAB_ASAN
  // Out of line, where the slab's poisoning is kept up to date.
  return SlabAllocateSlow(bytes);
#endif
  SlabCursor& c = t_slab;
  if (static_cast<std::size_t>(c.end - c.next) < bytes) return SlabAllocateSlow(bytes);
  void* p = c.next;
  c.next += bytes;
  ++c.made;
  return p;
}

template <typename T>
struct SlabAllocator {
  using value_type = T;
  SlabAllocator() = default;
  template <typename U>
  SlabAllocator(const SlabAllocator<U>&) noexcept {}
  T* allocate(std::size_t n) {
    static_assert(alignof(T) <= 16, "slab objects are 16-byte aligned");
    return static_cast<T*>(SlabAllocate(n * sizeof(T)));
  }
  void deallocate(T* p, std::size_t n) noexcept { SlabFree(p, n * sizeof(T)); }
  template <typename U>
  bool operator==(const SlabAllocator<U>&) const noexcept {
    return true;
  }
};

template <typename T, typename... Args>
std::shared_ptr<T> MakeEvent(Args&&... args) {
  return std::allocate_shared<T>(SlabAllocator<T>(), std::forward<Args>(args)...);
}

}  // namespace Midi::detail
