/*
 * Moves an object along a straight line as frame time adds up, then notifies its components.
 */
#include "engine/core/FallAnimation.hpp"

#include <algorithm>

#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"

namespace engine {

void FallAnimation::OnCreate() { object().position = start; }

void FallAnimation::Restart() {
  elapsed_ = 0;
  ended_ = false;
  object().position = start;
}

void FallAnimation::Update() {
  if (ended_) return;
  elapsed_ += Time::DeltaTime();
  // A duration of zero or less finishes on the first Update.
  double t = duration > 0 ? std::min(1.0, elapsed_ / duration) : 1.0;
  object().position = start + (end - start) * static_cast<float>(t);
  if (t < 1.0) return;
  ended_ = true;
  Object& o = object();
  // The size is read again each turn, because a handler may add components.
  for (size_t i = 0; i < o.components().size(); ++i) {
    if (o.IsDestroyed()) break;
    Component& c = *o.components()[i];
    if (c.enabled() || &c == this) world().Guard(&o, "OnAnimationEnd", [&] { c.OnAnimationEnd(); });
  }
}

}  // namespace engine
