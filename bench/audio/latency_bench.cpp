// From an input event to the first mixed sample of the sound it starts, through SDL's event
// queue and its dummy audio device. A thread pushes events at random moments, each carrying the
// performance-counter time it was pushed; the main thread waits on events and handles each at
// once with AudioPlayer::PlayOneShot; the mixer reports the time of the callback that mixed the
// voice's first sample. Target: p99 at most one buffer period + 2 ms.
//
// The event handling is one function (HandleEvent) called by a loop (RunEventLoop) that the
// engine's main loop stands in for; the rest only feeds and measures.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <thread>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioPlayer.hpp"
#include "engine/audio/AudioSystem.hpp"

namespace {

using engine::AudioSystem;

constexpr int kEvents = 400;
constexpr double kSlackMs = 2.0;

engine::ClipPtr MakeClick() {
  std::vector<float> s(2 * 2400);  // 50 ms
  for (std::size_t i = 0; i < s.size(); ++i)
    s[i] = 0.2f * std::sin(static_cast<float>(i / 2) * 0.1f) *
           (1.0f - static_cast<float>(i) / s.size());
  return std::make_shared<const engine::AudioClip>("Sounds/Bench/Click", std::move(s));
}

// What a touch does once the engine has it: start the sound. Returns the voice, so the probe
// can wait for it.
struct Touch {
  engine::AudioPlayer& player;
  const engine::ClipPtr& clip;
  engine::VoiceId Handle() { return player.PlayOneShot(clip, 1.0f); }
};

struct Probe {
  Uint32 event_type = 0;
  double ticks_per_ms = 0;
  std::unordered_map<engine::VoiceId, std::uint64_t> pushed;  // voice -> event push time
  std::vector<double> latency_ms;
  int handled = 0;
  bool quit = false;
};

// The one step the engine's main loop replaces: handle one SDL event as soon as it arrives.
void HandleEvent(const SDL_Event& event, Touch& touch, Probe& probe) {
  if (event.type != probe.event_type) return;
  if (event.user.code < 0) {
    probe.quit = true;
    return;
  }
  const auto pushed =
      static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(event.user.data1));
  if (engine::VoiceId voice = touch.Handle()) probe.pushed[voice] = pushed;
  probe.handled++;
}

// Waits on events, hands each to `handle` at once, and polls the audio system in between.
void RunEventLoop(AudioSystem& audio, const std::function<void(const SDL_Event&)>& handle,
                  const std::function<bool()>& done) {
  SDL_Event event;
  while (!done()) {
    if (SDL_WaitEventTimeout(&event, 5)) handle(event);
    while (SDL_PollEvent(&event)) handle(event);
    audio.Poll();
  }
}

void PushEvents(Uint32 type, int count, std::uint32_t seed) {
  std::mt19937 random(seed);
  std::uniform_int_distribution<int> gap_us(2000, 25000);
  for (int i = 0; i <= count; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us(random)));
    SDL_Event e{};
    e.type = type;
    e.user.code = i < count ? i : -1;
    e.user.data1 =
        reinterpret_cast<void*>(static_cast<std::uintptr_t>(SDL_GetPerformanceCounter()));
    SDL_PushEvent(&e);
  }
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const std::size_t at = std::min(v.size() - 1, static_cast<std::size_t>(p / 100 * v.size()));
  return v[at];
}

int MeasuredRun() {
  if (SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0) {
    std::printf("cannot start SDL: %s\n", SDL_GetError());
    return 1;
  }
  int status = 0;
  {
    AudioSystem audio;
    if (!audio.OpenDevice()) {
      std::printf("no audio device: %s\n", SDL_GetError());
      SDL_Quit();
      return 1;
    }
    const double period_ms = 1000.0 * audio.BufferFrames() / engine::Mixer::kSampleRate;
    const double target_ms =
        1000.0 * AudioSystem::kBufferFrames / engine::Mixer::kSampleRate + kSlackMs;
    auto clip = MakeClick();
    engine::AudioPlayer player("Bench/Touch");
    Touch touch{player, clip};
    Probe probe;
    probe.event_type = SDL_RegisterEvents(1);
    probe.ticks_per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
    audio.GetMixer().SetEventListener([&](const engine::MixerEvent& e) {
      if (e.kind != engine::MixerEvent::Kind::Started) return;
      auto it = probe.pushed.find(e.voice);
      if (it == probe.pushed.end()) return;
      const double ms =
          (static_cast<double>(e.stamp) - static_cast<double>(it->second)) / probe.ticks_per_ms;
      probe.latency_ms.push_back(ms);
      probe.pushed.erase(it);
    });

    std::thread pusher(PushEvents, probe.event_type, kEvents, 20240607u);
    RunEventLoop(
        audio, [&](const SDL_Event& e) { HandleEvent(e, touch, probe); },
        [&] { return probe.quit && probe.pushed.empty(); });
    pusher.join();

    const auto& l = probe.latency_ms;
    const double p99 = Percentile(l, 99);
    std::printf(
        "\nInput event to first mixed sample, %s audio driver, %d-frame buffers "
        "(%.2f ms), %zu events:\n",
        SDL_GetCurrentAudioDriver(), audio.BufferFrames(), period_ms, l.size());
    std::printf("  median %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms, min %.2f ms\n",
                Percentile(l, 50), Percentile(l, 90), p99, Percentile(l, 100), Percentile(l, 0));
    std::printf("  target: p99 at most %.2f ms (one buffer + %.0f ms): %s\n", target_ms, kSlackMs,
                p99 <= target_ms ? "met" : "MISSED");
    if (static_cast<int>(l.size()) != kEvents) {
      std::printf("  %d events handled, %zu sounds measured\n", probe.handled, l.size());
      status = 1;
    }
  }
  SDL_Quit();
  return status;
}

// The main thread's share of a touch: starting the one-shot, and the poll that follows.
// Timed in batches of 64 touches; the mixer is drained between batches, untimed.
void BM_HandleTouch(benchmark::State& state) {
  AudioSystem audio;  // offline
  auto clip = MakeClick();
  engine::AudioPlayer player("Bench/Touch");
  std::vector<float> out(2 * 256);
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < 64; ++i) {
      benchmark::DoNotOptimize(player.PlayOneShot(clip, 1.0f));
      audio.Poll();
    }
    const auto t1 = std::chrono::steady_clock::now();
    state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
    audio.GetMixer().StopAll();
    for (int i = 0; i < 2; ++i) audio.GetMixer().Render(out.data(), 256);
    audio.Poll();
  }
  state.SetItemsProcessed(state.iterations() * 64);  // touches per second
}
BENCHMARK(BM_HandleTouch)->UseManualTime();

}  // namespace

int main(int argc, char** argv) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 0);
  ::setenv("SDL_VIDEODRIVER", "dummy", 0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return MeasuredRun();
}
