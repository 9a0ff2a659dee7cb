#pragma once
// The audio player of an object, as a component: the sound log names it by the object's path,
// and its sounds stop when the object is removed.
#include "engine/audio/AudioPlayer.hpp"
#include "engine/core/Object.hpp"

namespace engine {

class AudioSource : public Component, public AudioPlayer {
 public:
  void OnCreate() override { SetOwner(object().Path()); }
};

}  // namespace engine
