#pragma once
// A sound source attached to an object: one-shots that overlap freely, and one main voice with
// a current clip that can be played from the start, paused, resumed and stopped. Main thread
// only. Plays through AudioSystem::Instance(); with no audio system, or with no clip, nothing
// sounds and nothing fails.
#include <string>

#include "engine/audio/AudioClip.hpp"
#include "engine/audio/Mixer.hpp"

namespace engine {

// The volume a sound is played at: a volume of 0 or less (or not a number) means full volume.
float PlayedVolume(float volume);

class AudioPlayer {
 public:
  // `owner` names the player in the sound log, e.g. the path of its object.
  explicit AudioPlayer(std::string owner = {});
  // Stops every voice of the player (with the usual short fade).
  ~AudioPlayer();
  AudioPlayer(const AudioPlayer&) = delete;
  AudioPlayer& operator=(const AudioPlayer&) = delete;

  const std::string& Owner() const { return owner_; }
  void SetOwner(std::string owner) { owner_ = std::move(owner); }
  PlayerId Id() const { return id_; }

  // Plays the clip once at PlayedVolume(volume), on top of whatever this player sounds.
  VoiceId PlayOneShot(const ClipPtr& clip, float volume = 1.0f);

  // The current clip. Changing it does not touch a voice that is sounding; Play uses it.
  void SetClip(ClipPtr clip) { clip_ = std::move(clip); }
  const ClipPtr& Clip() const { return clip_; }
  // Whether Play repeats the clip until stopped.
  void SetLoop(bool loop) { loop_ = loop; }
  bool Loop() const { return loop_; }

  // Plays the current clip from its start at full volume as the main voice, replacing the
  // main voice that sounds (with no current clip, that voice just stops). One-shots are not
  // touched by Play, Pause, Resume or Stop.
  VoiceId Play();
  void Pause();
  void Resume();
  void Stop();

  // True while any voice of this player sounds: a one-shot, or the main voice unless paused.
  // Stop and Pause take effect at once; a clip that runs out is noticed at the next
  // AudioSystem::Update (or Poll).
  bool IsPlaying() const;
  bool IsPaused() const;

 private:
  std::string owner_;
  PlayerId id_;
  ClipPtr clip_;
  bool loop_ = false;
};

}  // namespace engine
