#pragma once
// The real-time mixer. Two halves that share nothing but two lock-free queues:
//  - the main thread starts, pauses and stops voices (Play, Pause, ..., StopAll) and once per
//    frame drains what the mixer reports back (Poll); it keeps every clip a voice plays alive
//    until the voice's end has come back, so the audio thread never releases a clip;
//  - the audio thread (or an offline renderer) calls Render, which allocates nothing, takes no
//    lock and touches no file.
// Voices are addressed by player: each player has at most one main voice (play, pause, resume,
// stop) and any number of one-shots. When every voice is busy the oldest one-shot is stolen.
#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/audio/AudioClip.hpp"
#include "engine/audio/SpscQueue.hpp"

namespace engine {

using PlayerId = std::uint32_t;
using VoiceId = std::uint64_t;  // 0: no voice

enum class VoiceEnd : std::uint8_t {
  Finished,  // ran to the end of its clip
  Stopped,   // stopped by a command
  Stolen,    // gave its place to a newer voice
};

struct MixerEvent {
  enum class Kind : std::uint8_t { Started, Ended };
  Kind kind = Kind::Started;
  VoiceEnd end = VoiceEnd::Finished;  // for Ended
  PlayerId player = 0;
  VoiceId voice = 0;
  std::uint64_t stamp = 0;  // the `stamp` given to the Render call that mixed the first sample
};

class Mixer {
 public:
  static constexpr int kSampleRate = AudioClip::kSampleRate;
  static constexpr int kChannels = AudioClip::kChannels;
  static constexpr int kDefaultVoices = 128;
  // Stop, steal and pause fade out, resume fades in, over 5 ms: no clicks, no audible lag.
  static constexpr int kFadeFrames = 240;
  // The master limiter keeps the mix at or below this level.
  static constexpr float kCeiling = 0.98f;

  struct Config {
    int voices = kDefaultVoices;
    int queue_capacity = 1024;      // commands in flight to the audio thread (power of two)
    int max_pending_voices = 2048;  // voices started whose end has not been polled yet
  };

  Mixer() : Mixer(Config{}) {}
  explicit Mixer(Config config);
  ~Mixer();
  Mixer(const Mixer&) = delete;
  Mixer& operator=(const Mixer&) = delete;

  // ---- main thread ----

  // Starts `clip` at `volume` (a plain gain, 1 = as recorded). A main voice replaces the
  // player's current main voice; `loop` repeats it until stopped. Returns the voice, or 0 when
  // nothing was started (no clip, or too many voices waiting for their end to be polled).
  VoiceId Play(PlayerId player, ClipPtr clip, float volume, bool main, bool loop = false);
  void Pause(PlayerId player);       // the main voice; keeps its position
  void Resume(PlayerId player);      // the paused main voice
  void Stop(PlayerId player);        // the main voice
  void StopPlayer(PlayerId player);  // every voice of the player
  void StopAll();

  // Takes the mixer's reports: updates what IsPlaying answers, releases the clips of ended
  // voices and tells the listener. Call once per frame.
  void Poll();
  // Sends the commands that did not fit in the queue; Poll does this too.
  void Flush();
  void SetEventListener(std::function<void(const MixerEvent&)> listener);

  // True while a voice of the player sounds: a one-shot that has not ended, or the main voice
  // unless paused. Stop and Pause count at once; a voice that runs out or is stolen counts
  // until the Poll that hears of it.
  bool IsPlaying(PlayerId player) const;
  bool IsPaused(PlayerId player) const;
  std::size_t PendingVoices() const { return in_flight_.size(); }

  // ---- audio thread (or offline) ----

  // Mixes `frames` frames of interleaved stereo into `out` (overwriting it). `stamp` is passed
  // back in the Started event of each voice this call begins, e.g. the time of the callback.
  void Render(float* out, int frames, std::uint64_t stamp = 0);

  // ---- any thread ----
  std::int64_t RenderedFrames() const { return rendered_.load(std::memory_order_acquire); }
  int Voices() const { return static_cast<int>(voices_.size()); }

 private:
  enum class Op : std::uint8_t { Play, Pause, Resume, Stop, StopPlayer, StopAll };
  struct Command {
    Op op = Op::Play;
    bool main = false;
    bool loop = false;
    PlayerId player = 0;
    VoiceId voice = 0;
    const AudioClip* clip = nullptr;
    float volume = 1.0f;
  };
  enum class State : std::uint8_t { Free, Playing, Pausing, Paused, Stopping };
  struct Voice {
    State state = State::Free;
    bool main = false;
    bool loop = false;
    VoiceEnd end = VoiceEnd::Stopped;  // reported when a fade-out to silence completes
    PlayerId player = 0;
    VoiceId id = 0;
    const float* samples = nullptr;
    std::int64_t frames = 0;
    std::int64_t pos = 0;
    float volume = 1.0f;
    float fade = 1.0f;       // current fade gain, 0..1
    float fade_step = 0.0f;  // per frame while fade_left > 0
    float fade_target = 1.0f;
    int fade_left = 0;
  };
  struct Pending {  // main thread: a voice whose end has not come back yet
    ClipPtr clip;
    PlayerId player = 0;
    bool main = false;
    bool counted = true;  // counts for IsPlaying
  };
  struct PlayerState {
    VoiceId main = 0;
    bool paused = false;
    int sounding = 0;
    int pending = 0;
  };

  // main thread
  void Send(const Command& command);
  void Uncount(VoiceId voice);
  void Handle(const MixerEvent& event);

  // audio thread
  void Apply(const Command& c, std::uint64_t stamp);
  Voice* FreeSlot();
  void StartFade(Voice& v, State state, float target);
  void End(Voice& v, VoiceEnd how);
  void MixVoice(Voice& v, float* acc, int frames);
  void Limit(const float* acc, float* out, int frames);
  void Emit(const MixerEvent& event);

  static constexpr int kChunk = 512;
  static constexpr int kTails = 32;  // stolen voices fade out here without holding a voice

  SpscQueue<Command> commands_;
  SpscQueue<MixerEvent> events_;
  std::size_t max_pending_;

  // main thread
  std::deque<Command> backlog_;  // commands that did not fit in the queue, sent in order later
  std::unordered_map<VoiceId, Pending> in_flight_;
  std::unordered_map<PlayerId, PlayerState> players_;
  std::function<void(const MixerEvent&)> listener_;
  VoiceId next_voice_ = 1;

  // audio thread
  std::vector<Voice> voices_;
  std::vector<Voice> tails_;
  std::vector<float> acc_;
  float limiter_reduction_ = 0.0f;  // 1 - the limiter's gain
  std::atomic<std::int64_t> rendered_{0};
  std::atomic<std::uint64_t> lost_events_{0};
};

}  // namespace engine
