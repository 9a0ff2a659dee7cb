#pragma once
// The main camera: it sees the whole canvas, so its aspect is the canvas's (the window's).
// Moving it shifts the objects marked world_space (scenery that a camera follows); the
// interface stays where it is.
#include "engine/core/Math.hpp"

namespace engine {

class Camera {
 public:
  static float Aspect();
  static Vec2 Position() { return position_; }
  static void SetPosition(Vec2 p) { position_ = p; }

 private:
  static inline Vec2 position_{0, 0};
};

}  // namespace engine
