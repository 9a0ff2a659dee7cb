// Touch to first mixed sample through the program's own main loop, with SDL's dummy video and
// audio drivers. A thread pushes finger presses at random moments and notes when it pushed
// each; a full-screen pad starts a one-shot in its press handler; the mixer reports the
// performance-counter time of the device callback that mixed the voice's first sample.
// Target: the 99th percentile at most one buffer period (256 frames at 48 kHz) + 2 ms.
#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <vector>

#include "engine/audio/AudioSource.hpp"
#include "engine/audio/AudioSystem.hpp"
#include "engine/core/App.hpp"
#include "engine/system/System.hpp"

namespace {

// Gaps average 16.5 ms and each press is held 0.5 ms, so 400 touches take about 7 seconds.
constexpr int kTouches = 400;
constexpr double kSlackMs = 2.0;

// Guards the two maps and the latency list, which the pushing thread, the pad and the mixer
// listener use between them.
std::mutex g_mutex;
std::map<int, std::uint64_t> g_pushed;  // pointer -> when its press was pushed
// A press moves from g_pushed to here once its voice is known, and on to g_latency_ms once that
// voice has started.
std::map<engine::VoiceId, std::uint64_t> g_voice_pushed;
std::vector<double> g_latency_ms;
std::atomic<bool> g_done{false};

engine::ClipPtr MakeClick() {
  // 2400 stereo frames, 50 ms at 48 kHz. Dividing i by 2 gives both channels of a frame the same
  // value.
  std::vector<float> s(2 * 2400);
  for (size_t i = 0; i < s.size(); ++i) s[i] = 0.2f * std::sin(static_cast<float>(i / 2) * 0.1f);
  return std::make_shared<const engine::AudioClip>("Sounds/Bench/Click", std::move(s));
}

struct Pad : engine::Component {
  engine::ClipPtr clip = MakeClick();
  int handled = 0;
  bool HandlesPointer() const override { return true; }
  bool IsRaycastTarget() const override { return true; }
  void OnPointerDown(const engine::PointerEvent& e) override {
    auto voice = object().GetComponent<engine::AudioSource>()->PlayOneShot(clip, 1.0f);
    std::lock_guard lock(g_mutex);
    // The push time is taken out as it is matched, so a press is measured once; a press with no
    // entry still sounds but is not measured.
    if (auto it = g_pushed.find(e.pointer); it != g_pushed.end()) {
      g_voice_pushed[voice] = it->second;
      g_pushed.erase(it);
    }
    ++handled;
  }
  void Update() override {
    std::lock_guard lock(g_mutex);
    // g_done alone is not enough: the last presses may still be waiting for their handler or their
    // first mixed sample.
    if (g_done && g_pushed.empty() && g_voice_pushed.empty()) engine::System::RequestQuit();
  }
};

void PushTouches() {
  // A fixed seed gives the same gaps and positions on each run with the same standard library.
  std::mt19937 random(20261223u);
  std::uniform_int_distribution<int> gap_us(3000, 30000);
  std::uniform_real_distribution<float> place(0.1f, 0.9f);
  std::this_thread::sleep_for(std::chrono::milliseconds(300));  // let the first frames pass
  for (int i = 0; i < kTouches; ++i) {
    std::this_thread::sleep_for(std::chrono::microseconds(gap_us(random)));
    SDL_Event e{};
    e.type = SDL_FINGERDOWN;
    e.tfinger.touchId = 1;
    e.tfinger.fingerId = i % 5;
    // SDL finger coordinates run from 0 to 1, so this range keeps presses away from the screen
    // edges.
    e.tfinger.x = place(random);
    e.tfinger.y = place(random);
    {
      // The time must be recorded before the event is pushed, or the handler could run first and
      // find no entry. The lock ends with this block, before SDL_PushEvent.
      std::lock_guard lock(g_mutex);
      // The key has to equal the pointer number the pad looks up: fingers 0 to 4 become 1 to 5.
      g_pushed[1 + static_cast<int>(e.tfinger.fingerId)] = SDL_GetPerformanceCounter();
    }
    SDL_PushEvent(&e);
    SDL_Event up = e;
    up.type = SDL_FINGERUP;
    std::this_thread::sleep_for(std::chrono::microseconds(500));
    SDL_PushEvent(&up);
  }
  g_done = true;
}

double Percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  // With 400 values, p = 99 picks index 396, and p = 100 would give 400, which is capped to 399,
  // the maximum. The list must not be empty, which main checks beforehand.
  return v[std::min(v.size() - 1, static_cast<size_t>(p / 100 * v.size()))];
}

}  // namespace

int main() {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  ::setenv("SDL_VIDEODRIVER", "dummy", 1);
  auto assets = std::filesystem::temp_directory_path() / "melodaria-latency-bench";
  std::filesystem::create_directories(assets);

  engine::AppOptions options;
  options.assets = {assets.string()};
  // Keeps the bench's preferences in its own temporary folder.
  options.prefs = (assets / "preferences.json").string();
  engine::App app(options, engine::AppInfo{"latency", "", {}});
  std::thread pusher;
  double ticks_per_ms = static_cast<double>(SDL_GetPerformanceFrequency()) / 1000.0;
  int status = app.Run([&](engine::World& world) {
    world.AddScene("Pad", [](engine::Object& root) {
      auto& pad = root.AddChild("Pad");
      pad.AddComponent<engine::AudioSource>();
      pad.AddComponent<Pad>();
    });
    app.Audio().GetMixer().SetEventListener([&](const engine::MixerEvent& e) {
      if (e.kind != engine::MixerEvent::Kind::Started) return;
      std::lock_guard lock(g_mutex);
      auto it = g_voice_pushed.find(e.voice);
      if (it == g_voice_pushed.end()) return;
      // Both stamps become double before the subtraction, so a difference below zero would not
      // wrap around as an unsigned one would.
      g_latency_ms.push_back((static_cast<double>(e.stamp) - static_cast<double>(it->second)) / ticks_per_ms);
      g_voice_pushed.erase(it);
    });
    // Started last in the setup callback, when the scene is registered and the listener is in
    // place.
    pusher = std::thread(PushTouches);
  });
  // If Run ends without calling the setup callback there is no thread to join; destroying one that
  // is still joinable would terminate the program.
  if (pusher.joinable()) pusher.join();
  if (status != 0 || g_latency_ms.empty()) {
    std::printf("the run failed (status %d, %zu touches measured)\n", status, g_latency_ms.size());
    return 1;
  }
  // 256 frames at 48 kHz last 5.33 ms, so the target with the slack is 7.33 ms.
  double period_ms = 1000.0 * engine::AudioSystem::kBufferFrames / 48000.0;
  double p99 = Percentile(g_latency_ms, 99);
  std::printf("Touch to first mixed sample through the app's main loop (%s audio, %s video), %zu touches:\n",
              SDL_GetCurrentAudioDriver() ? SDL_GetCurrentAudioDriver() : "dummy", "dummy",
              g_latency_ms.size());
  std::printf("  median %.2f ms, p90 %.2f ms, p99 %.2f ms, max %.2f ms\n", Percentile(g_latency_ms, 50),
              Percentile(g_latency_ms, 90), p99, Percentile(g_latency_ms, 100));
  std::printf("  target: p99 at most %.2f ms (one %.2f ms buffer + %.0f ms): %s\n", period_ms + kSlackMs,
              period_ms, kSlackMs, p99 <= period_ms + kSlackMs ? "met" : "MISSED");
  // A missed target is only printed; the exit code reports failure just for a run that failed or
  // measured nothing.
  return 0;
}
