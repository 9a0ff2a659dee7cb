#pragma once
// The fall of a falling object: its position moves from `start` to `end` over `duration` scaled
// seconds. Disabling the component freezes the fall where it is; enabling it goes on from there.
// At the end every component of the object hears OnAnimationEnd, once.
#include "engine/core/Object.hpp"

namespace engine {

class FallAnimation : public Component {
 public:
  Vec2 start;
  Vec2 end;
  double duration = 1.0;

  void Restart();
  double Elapsed() const { return elapsed_; }
  bool Ended() const { return ended_; }
  void OnCreate() override;
  void Update() override;

 private:
  double elapsed_ = 0;
  bool ended_ = false;
};

}  // namespace engine
