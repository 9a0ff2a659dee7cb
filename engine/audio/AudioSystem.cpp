/*
 * Joins one mixer to its output and records what was started. With a device open, SDL's audio
 * thread pulls blocks through Callback; without one, Update pushes time through RenderOffline,
 * which can also copy each block to a WAV file. Whether device_ is zero decides between the two,
 * so opening a device ends WAV output. Start hands a clip to the mixer and counts and logs it only
 * if a voice came back. Update or Poll has to run regularly in both modes to take in the mixer's
 * reports.
 */
#include "engine/audio/AudioSystem.hpp"

#include <SDL.h>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "engine/Log.hpp"

namespace engine {
namespace {

// Built on first use, at the latest inside the first AudioSystem constructor, so it outlives even
// a system with static lifetime that erases itself here.
std::vector<AudioSystem*>& Systems() {
  static std::vector<AudioSystem*> systems;
  return systems;
}

// Log fields are tab-separated lines: tabs, line breaks and backslashes inside are escaped.
std::string Escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    // Escaping the backslash too keeps the text reversible: a real tab becomes \t, while a
    // backslash followed by t becomes \\t.
    switch (c) {
      case '\t':
        out += "\\t";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\\':
        out += "\\\\";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

AudioSystem::AudioSystem(Mixer::Config config)
    : mixer_(config), offline_buffer_(static_cast<std::size_t>(kBufferFrames) * Mixer::kChannels) {
  Systems().push_back(this);
}

// The device goes first, since its callback renders through mixer_. The entry is erased wherever
// it stands, so systems may be destroyed in any order.
AudioSystem::~AudioSystem() {
  CloseDevice();
  CloseWavOutput();
  auto& systems = Systems();
  systems.erase(std::remove(systems.begin(), systems.end(), this), systems.end());
}

AudioSystem* AudioSystem::Instance() {
  auto& systems = Systems();
  return systems.empty() ? nullptr : systems.back();
}

void AudioSystem::Callback(void* self, std::uint8_t* stream, int bytes) {
  // Read before mixing, so the stamp marks the start of the callback, not the end of its work.
  const std::uint64_t now = SDL_GetPerformanceCounter();
#if defined(__SSE__)
  // Denormal numbers in a decaying tail would make the mix many times slower: flush them.
  _mm_setcsr(_mm_getcsr() | 0x8040);
#endif
  static_cast<AudioSystem*>(self)->mixer_.Render(
      reinterpret_cast<float*>(stream), bytes / static_cast<int>(sizeof(float) * Mixer::kChannels),
      now);
}

bool AudioSystem::OpenDevice() {
  if (device_) return true;
  // sdl_audio_ is set only when the subsystem is started here, so CloseDevice does not shut down
  // one that was already running.
  if (!SDL_WasInit(SDL_INIT_AUDIO)) {
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
      log::Warn("no sound: cannot start SDL audio (", SDL_GetError(), "); playing silently");
      return false;
    }
    sdl_audio_ = true;
  }
  SDL_AudioSpec want{};
  want.freq = Mixer::kSampleRate;
  want.format = AUDIO_F32SYS;
  want.channels = Mixer::kChannels;
  want.samples = kBufferFrames;
  want.callback = &AudioSystem::Callback;
  want.userdata = this;
  SDL_AudioSpec have{};
  // Take the device's own buffer size when it is as small as asked, so nothing is buffered
  // twice; a larger one is refused and SDL is left to feed us 256 frames at a time.
  SDL_AudioDeviceID id =
      SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_SAMPLES_CHANGE);
  if (id && have.samples > kBufferFrames) {
    log::Warn("the audio device wants ", have.samples, "-frame buffers; sound will lag by that");
    SDL_CloseAudioDevice(id);
    id = SDL_OpenAudioDevice(nullptr, 0, &want, &have, 0);
  }
  if (!id) {
    log::Warn("no sound: cannot open an audio device (", SDL_GetError(), "); playing silently");
    if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
    sdl_audio_ = false;
    return false;
  }
  if (wav_) {
    log::Warn("sound file output is only written in offline runs; closing it");
    CloseWavOutput();
  }
  device_ = id;
  buffer_frames_ = have.samples;
  const char* driver = SDL_GetCurrentAudioDriver();
  log::Info("audio: ", driver ? driver : "?", ", ", have.freq, " Hz, ", buffer_frames_,
            "-frame buffers");
  // SDL opens devices paused, so the callback cannot run before device_ and buffer_frames_ are
  // set.
  SDL_PauseAudioDevice(device_, 0);
  return true;
}

void AudioSystem::CloseDevice() {
  if (device_) SDL_CloseAudioDevice(device_);  // waits for a running callback to return
  device_ = 0;
  if (sdl_audio_) SDL_QuitSubSystem(SDL_INIT_AUDIO);
  sdl_audio_ = false;
}

// Both offline counters restart together and stamps count from 0 again, but the mixer's own frame
// total, the default clock of Now, goes on.
void AudioSystem::OpenOffline() {
  CloseDevice();
  buffer_frames_ = kBufferFrames;
  offline_seconds_ = 0;
  offline_frames_ = 0;
}

void AudioSystem::RenderOffline(double seconds) {
  // A NaN or infinite step must not reach offline_seconds_, which would stay spoiled for all later
  // steps.
  if (!IsOffline() || !std::isfinite(seconds) || seconds <= 0) return;
  offline_seconds_ += seconds;
  // The target comes from the running total, not from this step. At 48 kHz, steps of 0.01 ms are
  // 0.48 frames each: the totals 0.48, 0.96 and 1.44 round to 0, 1 and 1, so only the second step
  // renders a frame.
  const auto target =
      static_cast<std::int64_t>(std::llround(offline_seconds_ * Mixer::kSampleRate));
  while (offline_frames_ < target) {
    const int n = static_cast<int>(std::min<std::int64_t>(kBufferFrames, target - offline_frames_));
    // Render empties the command queue as it starts, so flushing before each block lets a long
    // backlog drain within one call.
    mixer_.Flush();
    mixer_.Render(offline_buffer_.data(), n, static_cast<std::uint64_t>(offline_frames_));
    if (wav_) wav_->Write(offline_buffer_.data(), static_cast<std::size_t>(n) * Mixer::kChannels);
    offline_frames_ += n;
  }
}

void AudioSystem::Update(double frame_seconds) {
  if (IsOffline()) RenderOffline(frame_seconds);
  // Polling after rendering means that a voice which ended in this offline step is already
  // reported when Update returns.
  mixer_.Poll();
}

bool AudioSystem::SetWavOutput(const std::string& path) {
  CloseWavOutput();
  if (!IsOffline()) {
    log::Warn("sound file ", path, " is not written: only offline runs write the mix");
    return false;
  }
  auto writer = std::make_unique<WavWriter>(path, Mixer::kSampleRate, Mixer::kChannels);
  if (!writer->IsOpen()) return false;
  wav_ = std::move(writer);
  return true;
}

void AudioSystem::CloseWavOutput() {
  if (wav_) wav_->Close();
  wav_.reset();
}

bool AudioSystem::SetSoundLog(const std::string& path) {
  if (log_.is_open()) log_.close();
  // Drops failure flags left by the previous file, which would otherwise make later writes fail.
  log_.clear();
  log_path_ = path;
  if (path.empty()) return true;
  log_.open(path, std::ios::out | std::ios::trunc);
  if (!log_) {
    log::Warn("cannot write the sound log ", path);
    log_.close();
    return false;
  }
  return true;
}

void AudioSystem::SetTimeSource(std::function<double()> now) { now_ = std::move(now); }

double AudioSystem::Now() const {
  if (now_) return now_();
  return static_cast<double>(mixer_.RenderedFrames()) / Mixer::kSampleRate;
}

int AudioSystem::CountStarted(std::string_view clip_path) const {
  auto it = started_.find(clip_path);
  return it == started_.end() ? 0 : it->second;
}

VoiceId AudioSystem::Start(PlayerId player, const ClipPtr& clip, float volume, bool main, bool loop,
                           const std::string& owner) {
  if (!clip) return 0;
  const VoiceId voice = mixer_.Play(player, clip, volume, main, loop);
  // A voice the mixer refused leaves neither a count nor a log line.
  if (!voice) return 0;
  if (auto it = started_.find(clip->Path()); it != started_.end())
    it->second++;
  else
    started_.emplace(clip->Path(), 1);
  if (log_.is_open()) {
    char numbers[64];
    std::snprintf(numbers, sizeof numbers, "%.3f", Now());
    log_ << numbers << '\t' << Escape(clip->Path()) << '\t';
    std::snprintf(numbers, sizeof numbers, "%g", static_cast<double>(volume));
    log_ << numbers << '\t' << Escape(owner) << '\n';
    // Flushing each line makes a write error show up here and keeps the lines on disk if the
    // program dies. After an error the log is closed, so the warning comes once and sounds still
    // play.
    log_.flush();
    if (!log_) {
      log::Warn("cannot write the sound log ", log_path_, "; it is closed");
      log_.close();
    }
  }
  return voice;
}

}  // namespace engine
