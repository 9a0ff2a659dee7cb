// The mixer on its own, rendered by hand: sums, stealing, fades, clip lifetime, no allocation.
#include "engine/audio/Mixer.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "AudioTestUtil.hpp"

// Counts allocations and frees made while a Render call runs on this thread.
namespace {
// These are per thread, so heap use on another thread while a Render call is being counted leaves
// the total alone.
thread_local bool g_counting = false;
thread_local int g_heap_calls = 0;
}  // namespace

// Replaces the global allocator for the whole test program. The count changes only while
// g_counting is set. A request for zero bytes asks malloc for one, because operator new must not
// return null.
void* operator new(std::size_t n) {
  if (g_counting) ++g_heap_calls;
  if (void* p = std::malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
namespace {
// Memory from the operator new above came from malloc, so it has to go back through free. Deleting
// a null pointer touches no heap and is not counted.
void Release(void* p) {
  if (g_counting && p) ++g_heap_calls;
  std::free(p);
}
}  // namespace
void operator delete(void* p) noexcept { Release(p); }
// The compiler may pick the sized form for a delete, so both forms lead to the same Release and
// the same count.
void operator delete(void* p, std::size_t) noexcept { Release(p); }

namespace {

using audio_test::Constant;
using audio_test::Left;
using audio_test::Render;
using engine::Mixer;
using engine::MixerEvent;
using engine::VoiceEnd;
using engine::VoiceId;

constexpr int kFade = Mixer::kFadeFrames;

// The listener captures this, so a Recorder must stay where it was built, and no event may be
// delivered after it is gone.
struct Recorder {
  std::vector<MixerEvent> events;
  explicit Recorder(Mixer& m) {
    m.SetEventListener([this](const MixerEvent& e) { events.push_back(e); });
  }
  // Returns null while no end has been reported. The pointer goes into the events vector, so the
  // next event recorded can invalidate it.
  const MixerEvent* Ended(VoiceId v) const {
    for (const auto& e : events)
      if (e.voice == v && e.kind == MixerEvent::Kind::Ended) return &e;
    return nullptr;
  }
};

// Levels and volumes are sums of powers of two, which floats add without rounding, so exact
// comparison works.
TEST(Mixer, OverlappingVoicesSum) {
  Mixer m;
  m.Play(1, Constant("a", 1000, 0.25f, -0.25f), 1.0f, false);
  auto out = Render(m, 100);
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[1], -0.25f);
  m.Play(1, Constant("b", 200, 0.125f), 1.0f, false);  // same player, still overlaps
  // Level 0.5 at volume 0.5 adds 0.25, so the left channel reaches 0.25 + 0.125 + 0.25 = 0.625.
  m.Play(2, Constant("c", 200, 0.5f), 0.5f, false);
  out = Render(m, 300);
  EXPECT_EQ(out[0], 0.25f + 0.125f + 0.25f);
  EXPECT_EQ(out[1], -0.25f + 0.125f + 0.25f);
  EXPECT_EQ(Left(out, 199), 0.625f);
  EXPECT_EQ(Left(out, 200), 0.25f);  // the short ones ran out
}

TEST(Mixer, StealsTheOldestOneShotWhenEveryVoiceIsBusy) {
  // With a one-shot in slot 0 that voice is the victim. With a main voice there it is passed over,
  // and slot 1, the oldest one-shot, goes instead.
  struct Case {
    bool first_is_main;
    int victim;  // index among the four voices started first
  };
  for (Case c : {Case{false, 0}, Case{true, 1}}) {
    SCOPED_TRACE(c.first_is_main ? "oldest is a main voice" : "oldest is a one-shot");
    Mixer m(Mixer::Config{.voices = 4});
    Recorder rec(m);
    // Distinct powers of two give each subset of voices its own sum, so the output level shows
    // exactly which voices still sound.
    const float levels[4] = {1 / 16.f, 2 / 16.f, 4 / 16.f, 8 / 16.f};
    VoiceId ids[4];
    for (int i = 0; i < 4; ++i)
      ids[i] = m.Play(static_cast<engine::PlayerId>(i + 1), Constant("v", 48000, levels[i]), 1.0f,
                      i == 0 && c.first_is_main);
    Render(m, 64);
    VoiceId newest = m.Play(9, Constant("new", 48000, 1 / 64.f), 1.0f, false);
    auto out = Render(m, kFade + 64);
    m.Poll();
    // Adds up the survivors: with victim 0 that is 1/64 + 2/16 + 4/16 + 8/16 = 0.890625, with
    // victim 1 it is 0.828125.
    float expect = 1 / 64.f;
    for (int i = 0; i < 4; ++i) {
      if (i == c.victim) {
        const MixerEvent* e = rec.Ended(ids[i]);
        ASSERT_NE(e, nullptr);
        EXPECT_EQ(e->end, VoiceEnd::Stolen);
      } else {
        EXPECT_EQ(rec.Ended(ids[i]), nullptr);
        expect += levels[i];
      }
    }
    EXPECT_EQ(rec.Ended(newest), nullptr);
    EXPECT_GT(Left(out, 0), expect);  // the stolen voice fades rather than cuts
    EXPECT_EQ(Left(out, kFade + 10), expect);
  }
}

TEST(Mixer, StopFadesOutShortlyThenReportsTheEnd) {
  Mixer m;
  Recorder rec(m);
  VoiceId v = m.Play(1, Constant("main", 48000, 0.5f), 1.0f, true);
  Render(m, 256);
  m.Stop(1);
  EXPECT_FALSE(m.IsPlaying(1));  // at once, though the fade still sounds
  auto out = Render(m, 512);
  // The fade may hold a level from one frame to the next but must not rise, which would mean a
  // jump in the ramp.
  for (int i = 1; i < kFade; ++i) EXPECT_LE(Left(out, i), Left(out, i - 1));
  EXPECT_LT(Left(out, 0), 0.5f);
  // Halfway through, a good part of the 0.5 must still be heard. An early cut to silence would
  // also pass the falling check above.
  EXPECT_GT(Left(out, kFade / 2), 0.1f);
  for (int i = kFade; i < 512; ++i) ASSERT_EQ(Left(out, i), 0.0f);
  EXPECT_EQ(rec.Ended(v), nullptr);  // not before Poll
  m.Poll();
  ASSERT_NE(rec.Ended(v), nullptr);
  EXPECT_EQ(rec.Ended(v)->end, VoiceEnd::Stopped);
  EXPECT_EQ(m.PendingVoices(), 0u);
}

TEST(Mixer, PauseKeepsThePositionAndResumeFadesBackIn) {
  Mixer m;
  // Frame i of the clip is i / 48000: the output tells where in the clip the voice is.
  auto ramp = audio_test::Shaped("ramp", 48000, [](std::int64_t i) { return i / 48000.0f; });
  m.Play(1, ramp, 1.0f, true);
  Render(m, 1000);
  m.Pause(1);
  EXPECT_TRUE(m.IsPaused(1));
  EXPECT_FALSE(m.IsPlaying(1));
  auto out = Render(m, 1000);
  // The fade-out takes kFade frames, and from then on the paused voice adds nothing.
  EXPECT_EQ(Left(out, kFade + 1), 0.0f);
  EXPECT_EQ(Left(out, 999), 0.0f);
  m.Resume(1);
  EXPECT_TRUE(m.IsPlaying(1));
  out = Render(m, 1000);
  // 1000 frames before the pause and kFade frames of fading out have been played.
  const int at = 1000 + kFade;
  // The first resumed frame lies below the clip's own value there, because the fade-in has only
  // begun.
  EXPECT_LT(Left(out, 0), at / 48000.0f);
  // Once the fade-in is over the clip's value comes through unscaled. The silent frames of the
  // pause did not move the position, but the kFade frames of fading out did.
  EXPECT_FLOAT_EQ(Left(out, kFade + 5), (at + kFade + 5) / 48000.0f);
}

TEST(Mixer, LoopingMainVoiceRepeatsUntilStopped) {
  Mixer m;
  auto clip = audio_test::Shaped("loop", 100, [](std::int64_t i) { return i / 1000.0f; });
  m.Play(1, clip, 1.0f, true, true);
  auto out = Render(m, 1000);
  // Frame 950 is frame 950 % 100 = 50 of the clip, so 50 / 1000 = 0.05. Both sides round to the
  // same float.
  EXPECT_EQ(Left(out, 950), 0.05f);
  m.Poll();
  EXPECT_TRUE(m.IsPlaying(1));
  m.Stop(1);
  Render(m, kFade + 1);
  m.Poll();
  EXPECT_EQ(m.PendingVoices(), 0u);
}

TEST(Mixer, TheLastClipReferenceIsDroppedByPollNotByRender) {
  Mixer m;
  std::weak_ptr<const engine::AudioClip> watch;
  {
    auto clip = Constant("short", 100, 0.1f);
    watch = clip;
    // The inner scope then drops the test's own pointer, leaving the mixer with the last
    // reference.
    m.Play(1, clip, 1.0f, false);
  }
  Render(m, 512);  // the voice ends here
  EXPECT_FALSE(watch.expired());
  // The mixer still answers true although the clip has run out, since the end reaches the caller's
  // side in Poll.
  EXPECT_TRUE(m.IsPlaying(1));
  m.Poll();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(m.IsPlaying(1));
}

TEST(Mixer, RenderNeitherAllocatesNorFrees) {
  Mixer m(Mixer::Config{.voices = 64});
  std::vector<float> out(2 * 2048);
  // Counting covers the Render call alone. The buffer, the clips and the Play calls allocate
  // outside it.
  auto render = [&](int frames) {
    g_counting = true;
    m.Render(out.data(), frames);
    g_counting = false;
  };
  // Clips run from 300 to 741 frames, so all 64 voices are still busy after the first 256 frames
  // and the 20 plays that follow have to steal.
  for (int i = 0; i < 64; ++i) m.Play(1 + i % 3, Constant("c", 300 + 7 * i, 0.01f), 1.0f, i == 0);
  render(256);
  for (int i = 0; i < 20; ++i) m.Play(5, Constant("steal", 5000, 0.01f), 1.0f, false);
  m.Pause(1);
  render(2048);  // longer than one internal block
  m.Resume(1);
  m.StopAll();
  render(1000);
  // The 2048-frame render outlasts the 741-frame clips, so voices ending, being stolen and fading
  // out all fall inside the counted calls.
  EXPECT_EQ(g_heap_calls, 0);
  m.Poll();
}

TEST(Mixer, LimiterKeepsManyLoudVoicesInRangeThenLetsGo) {
  Mixer m(Mixer::Config{.voices = 64});
  // The raw sum is 64 × 0.9 = 57.6, far over the ceiling, with opposite signs left and right to
  // test both limits.
  for (int i = 0; i < 64; ++i) m.Play(1, Constant("loud", 2400, 0.9f, -0.9f), 1.0f, false);
  auto out = Render(m, 2400);
  for (int i = 0; i < 2400; ++i) {
    ASSERT_GT(out[2 * i], 0.0f);  // no wrap-around to the other sign
    ASSERT_LE(out[2 * i], Mixer::kCeiling);
    ASSERT_GE(out[2 * i + 1], -Mixer::kCeiling);
  }
  // A second of silence lets the gain recover fully. The quiet clip must then come out at exactly
  // 0.25, not slightly reduced.
  Render(m, 48000);
  m.Play(1, Constant("quiet", 100, 0.25f), 1.0f, false);
  EXPECT_EQ(Render(m, 10)[0], 0.25f);
}

TEST(Mixer, CommandsBeyondTheQueueAreKeptAndSentInOrder) {
  Mixer m(Mixer::Config{.voices = 16, .queue_capacity = 4, .max_pending_voices = 12});
  Recorder rec(m);
  std::vector<VoiceId> ids;
  for (int i = 0; i < 12; ++i) ids.push_back(m.Play(1, Constant("c", 10, 0.01f), 1.0f, false));
  // Twelve plays are waiting with no Poll in between, which is max_pending_voices, so the
  // thirteenth is refused with id 0.
  EXPECT_EQ(m.Play(1, Constant("c", 10, 0.01f), 1.0f, false), 0u);  // too many unanswered
  // At four commands a round the twelve need three rounds. The fourth is spare.
  for (int round = 0; round < 4; ++round) {
    Render(m, 64);
    m.Poll();
  }
  std::vector<VoiceId> started;
  for (const auto& e : rec.events)
    if (e.kind == MixerEvent::Kind::Started) started.push_back(e.voice);
  EXPECT_EQ(started, ids);
  EXPECT_NE(m.Play(1, Constant("c", 10, 0.01f), 1.0f, false), 0u);
}

TEST(Mixer, SameCommandsGiveBitIdenticalOutput) {
  auto run = [] {
    Mixer m(Mixer::Config{.voices = 8});
    auto tone = audio_test::Shaped("t", 9000, [](std::int64_t i) {
      return 0.3f * static_cast<float>((i * 7919) % 2000 - 1000) / 1000.0f;
    });
    std::vector<float> all;
    // Uneven block lengths, down to a single frame, make fades and voice ends fall at different
    // places within a block.
    const int sizes[] = {256, 17, 333, 256, 1, 1024};
    // Five passes over the sizes render 5 × 1887 = 9435 frames, barely more than one tone, so 30
    // starts on 8 voices bring stealing into the comparison.
    for (int step = 0; step < 30; ++step) {
      m.Play(static_cast<engine::PlayerId>(step % 4), tone, 0.1f + 0.05f * (step % 5),
             step % 4 == 0);
      if (step % 7 == 3) m.Pause(0);
      if (step % 7 == 5) m.Resume(0);
      if (step % 11 == 10) m.Stop(0);
      auto out = Render(m, sizes[step % 6]);
      all.insert(all.end(), out.begin(), out.end());
      m.Poll();
    }
    return all;
  };
  auto a = run(), b = run();
  ASSERT_EQ(a.size(), b.size());
  // Compares bits, where == on floats would take 0.0 and -0.0 as equal.
  EXPECT_EQ(std::memcmp(a.data(), b.data(), a.size() * sizeof(float)), 0);
}

}  // namespace
