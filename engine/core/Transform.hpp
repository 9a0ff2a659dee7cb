#pragma once
// How an object's rectangle reaches the canvas: its layout inside the parent's local rectangle,
// then every scale on the way down, each around its object's pivot. Drawing, hit-testing and
// Object::WorldRect all walk the tree with these, so they always agree.
#include <algorithm>
#include <cmath>

#include "engine/core/Camera.hpp"
#include "engine/core/Object.hpp"

namespace engine::detail {

// Maps a parent's local space to the canvas: p * s + o.
struct Xform {
  float ox = 0, oy = 0, sx = 1, sy = 1;
  Rect Apply(const Rect& r) const {
    float x0 = r.x * sx + ox, y0 = r.y * sy + oy;
    float x1 = (r.x + r.w) * sx + ox, y1 = (r.y + r.h) * sy + oy;
    return {std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0), std::abs(y1 - y0)};
  }
};

// The object's rectangle inside its parent's local rectangle.
inline Rect LocalIn(const Object& o, const Rect& parent_local) {
  Rect local = o.layout.Resolve(Rect{0, 0, parent_local.w, parent_local.h});
  local.x += parent_local.x + o.position.x;
  local.y += parent_local.y + o.position.y;
  return local;
}

// The map of the object itself and of its children: its scale around its pivot, after the
// parent's map.
inline Xform OwnXform(const Object& o, const Xform& parent, const Rect& local) {
  float px = local.x + local.w * o.layout.pivot.x, py = local.y + local.h * o.layout.pivot.y;
  Xform x;
  x.ox = parent.ox + parent.sx * (px - px * o.scale.x);
  x.oy = parent.oy + parent.sy * (py - py * o.scale.y);
  x.sx = parent.sx * o.scale.x;
  x.sy = parent.sy * o.scale.y;
  return x;
}

// The map of a top-level object: world-space objects see the canvas shifted against the camera.
inline Xform RootXform(const Object& o) {
  Xform x;
  if (o.world_space) {
    x.ox = -Camera::Position().x;
    x.oy = -Camera::Position().y;
  }
  return x;
}

}  // namespace engine::detail
