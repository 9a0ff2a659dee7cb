#pragma once
// What components draw on: the reference canvas, in canvas units. The SDL implementation maps
// it to the window's pixels (and to an offscreen surface for screenshots).
#include "engine/core/Math.hpp"

namespace engine {

class Canvas {
 public:
  virtual ~Canvas() = default;
  // Drawing stays inside the intersection of every pushed clip rectangle.
  virtual void PushClip(const Rect& rect) = 0;
  virtual void PopClip() = 0;
  virtual void FillRect(const Rect& rect, Color color) = 0;
};

}  // namespace engine
