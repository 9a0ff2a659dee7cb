// What Mixer::Render costs per 256-frame device buffer with 64 voices sounding, next to the
// buffer's own length (5.33 ms at 48 kHz). Target: at most 5 % of the buffer period.
//
//   audio_mixer_bench                      Google Benchmark runs, then the plain measured run
//   audio_mixer_bench --benchmark_filter=- the plain run only
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/audio/AudioClip.hpp"
#include "engine/audio/Mixer.hpp"

namespace {

using engine::Mixer;

constexpr int kBuffer = 256;
constexpr double kPeriodUs = 1e6 * kBuffer / Mixer::kSampleRate;  // 5333 µs
constexpr double kTargetPercent = 5.0;

// Two seconds of a decaying tone with a little noise: touches real memory like a sample does.
engine::ClipPtr MakeClip(int variant) {
  const int frames = 2 * Mixer::kSampleRate;
  std::vector<float> s(static_cast<std::size_t>(frames) * 2);
  unsigned noise = 12345u + static_cast<unsigned>(variant);
  for (int i = 0; i < frames; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double t = static_cast<double>(i) / Mixer::kSampleRate;
    const double v = std::exp(-2 * t) * std::sin(2 * 3.14159265 * (220 + 10 * variant) * t) * 0.3 +
                     (static_cast<double>(noise >> 8) / (1 << 24) - 0.5) * 0.01;
    s[2 * i] = static_cast<float>(v);
    s[2 * i + 1] = static_cast<float>(v * 0.9);
  }
  return std::make_shared<const engine::AudioClip>("bench", std::move(s));
}

// A mixer with `voices` looping voices, each at a different place in its clip.
struct Sounding {
  Mixer mixer;
  std::vector<engine::ClipPtr> clips;
  std::vector<float> out = std::vector<float>(kBuffer * 2);

  explicit Sounding(int voices) : mixer(Mixer::Config{.voices = 128}) {
    for (int i = 0; i < 8; ++i) clips.push_back(MakeClip(i));
    for (int i = 0; i < voices; ++i) {
      mixer.Play(static_cast<engine::PlayerId>(i + 1), clips[i % 8], 0.2f, true, true);
      Render();  // staggers the voices' positions
    }
    mixer.Poll();
  }
  void Render() { mixer.Render(out.data(), kBuffer); }
};

// Per-buffer time as a share of the buffer period, from the time measured around each Render.
void BufferPercent(benchmark::State& state, double total_us) {
  const double per_buffer =
      total_us / static_cast<double>(std::max<std::int64_t>(state.iterations(), 1));
  state.counters["buffer_pct"] = 100 * per_buffer / kPeriodUs;
}

template <typename Step>
double Timed(Step&& step) {
  const auto t0 = std::chrono::steady_clock::now();
  step();
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0).count();
}

void BM_Render(benchmark::State& state) {
  Sounding s(static_cast<int>(state.range(0)));
  double us = 0;
  for (auto _ : state) {
    us += Timed([&] { s.Render(); });
    benchmark::DoNotOptimize(s.out.data());
    benchmark::ClobberMemory();
  }
  BufferPercent(state, us);
}
BENCHMARK(BM_Render)->Arg(64)->Arg(128)->Unit(benchmark::kMicrosecond);

// The same with a stream of new one-shots stealing voices, as fast playing does.
void BM_RenderWithNewNotes(benchmark::State& state) {
  Sounding s(64);
  int n = 0;
  double us = 0;
  for (auto _ : state) {
    for (int i = 0; i < 4; ++i) s.mixer.Play(1000, s.clips[n++ % 8], 0.2f, false);
    us += Timed([&] { s.Render(); });
    s.mixer.Poll();
    benchmark::DoNotOptimize(s.out.data());
  }
  BufferPercent(state, us);
}
BENCHMARK(BM_RenderWithNewNotes)->Unit(benchmark::kMicrosecond);

void PlainRun() {
  constexpr int kBuffers = 20000;
  Sounding s(64);
  for (int i = 0; i < 500; ++i) s.Render();  // warm caches and the limiter
  std::vector<double> us(kBuffers);
  for (int i = 0; i < kBuffers; ++i) {
    const auto t0 = std::chrono::steady_clock::now();
    s.Render();
    const auto t1 = std::chrono::steady_clock::now();
    us[i] = std::chrono::duration<double, std::micro>(t1 - t0).count();
  }
  double mean = 0;
  for (double u : us) mean += u;
  mean /= kBuffers;
  std::sort(us.begin(), us.end());
  const double p99 = us[kBuffers * 99 / 100], worst = us.back();
  std::printf("\nMixer::Render, 64 voices, %d-frame buffers (period %.0f us), %d buffers:\n",
              kBuffer, kPeriodUs, kBuffers);
  std::printf("  mean %.2f us = %.3f %% of the period\n", mean, 100 * mean / kPeriodUs);
  std::printf("  p99  %.2f us = %.3f %%\n", p99, 100 * p99 / kPeriodUs);
  std::printf("  max  %.2f us = %.3f %%\n", worst, 100 * worst / kPeriodUs);
  std::printf("  target: mean at most %.0f %% (%.0f us): %s\n", kTargetPercent,
              kPeriodUs * kTargetPercent / 100,
              100 * mean / kPeriodUs <= kTargetPercent ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  PlainRun();
  return 0;
}
