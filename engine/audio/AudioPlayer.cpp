/*
 * Gives each player its own id and turns its calls into requests to the audio system or its mixer
 * under that id. The player holds no playing state itself; the mixer is asked whether it plays or
 * is paused. Without an audio system, starting returns 0, the queries answer false and the other
 * calls do nothing.
 */
#include "engine/audio/AudioPlayer.hpp"

#include <cmath>

#include "engine/audio/AudioSystem.hpp"

namespace engine {
namespace {
PlayerId NextPlayerId() {
  static PlayerId next = 0;  // main thread only; ids are never reused within a run
  // The first id is 1, so no player has 0.
  return ++next;
}
}  // namespace

// Zero, negative and NaN volumes play at 1.0, while 0.3 stays 0.3. NaN needs its own test because
// every comparison with it is false.
float PlayedVolume(float volume) { return (std::isnan(volume) || volume <= 0.0f) ? 1.0f : volume; }

AudioPlayer::AudioPlayer(std::string owner) : owner_(std::move(owner)), id_(NextPlayerId()) {}

AudioPlayer::~AudioPlayer() {
  if (auto* system = AudioSystem::Instance()) system->GetMixer().StopPlayer(id_);
}

VoiceId AudioPlayer::PlayOneShot(const ClipPtr& clip, float volume) {
  auto* system = AudioSystem::Instance();
  if (!system || !clip) return 0;
  return system->Start(id_, clip, PlayedVolume(volume), false, false, owner_);
}

VoiceId AudioPlayer::Play() {
  auto* system = AudioSystem::Instance();
  if (!system) return 0;
  if (!clip_) {  // nothing to play, but what played before stops as with any new clip
    system->GetMixer().Stop(id_);
    return 0;
  }
  return system->Start(id_, clip_, 1.0f, true, loop_, owner_);
}

void AudioPlayer::Pause() {
  if (auto* system = AudioSystem::Instance()) system->GetMixer().Pause(id_);
}

void AudioPlayer::Resume() {
  if (auto* system = AudioSystem::Instance()) system->GetMixer().Resume(id_);
}

void AudioPlayer::Stop() {
  if (auto* system = AudioSystem::Instance()) system->GetMixer().Stop(id_);
}

bool AudioPlayer::IsPlaying() const {
  auto* system = AudioSystem::Instance();
  return system && system->GetMixer().IsPlaying(id_);
}

bool AudioPlayer::IsPaused() const {
  auto* system = AudioSystem::Instance();
  return system && system->GetMixer().IsPaused(id_);
}

}  // namespace engine
