/*
 * Plays a clip as a one-shot on a single kept-alive child object, created on first use and found
 * by name afterwards.
 */
#include "app/InterfaceSound.hpp"

#include "engine/audio/AudioSource.hpp"
#include "engine/core/World.hpp"

namespace InterfaceSound {

void Play(std::string_view clip_path) {
  engine::World& world = engine::World::Current();
  engine::Object* holder = world.KeepAliveRoot().FindChild("InterfaceSound");
  if (!holder) {
    holder = &world.KeepAliveRoot().AddChild("InterfaceSound");
    holder->AddComponent<engine::AudioSource>();
    // The new source is awakened here because this same call plays through it.
    world.AwakenPending();
  }
  if (auto clip = engine::LoadClip(clip_path))
    holder->GetComponent<engine::AudioSource>()->PlayOneShot(clip, 1.0f);
}

}  // namespace InterfaceSound
