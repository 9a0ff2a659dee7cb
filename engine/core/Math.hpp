#pragma once
// Small value types of the 2D layout: reference-canvas units, y grows downwards.
#include <algorithm>
#include <cstdint>

namespace engine {

struct Vec2 {
  float x = 0, y = 0;
  friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
  friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
  friend Vec2 operator*(Vec2 a, float s) { return {a.x * s, a.y * s}; }
  friend bool operator==(Vec2 a, Vec2 b) = default;
};

struct Rect {
  float x = 0, y = 0, w = 0, h = 0;
  bool Contains(Vec2 p) const { return p.x >= x && p.x < x + w && p.y >= y && p.y < y + h; }
  Vec2 Center() const { return {x + w / 2, y + h / 2}; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Color {
  std::uint8_t r = 255, g = 255, b = 255, a = 255;
  static constexpr Color Rgb(std::uint32_t rgb, std::uint8_t alpha = 255) {
    return {static_cast<std::uint8_t>(rgb >> 16), static_cast<std::uint8_t>(rgb >> 8),
            static_cast<std::uint8_t>(rgb), alpha};
  }
  friend bool operator==(const Color&, const Color&) = default;
};

// Where an object sits inside its parent's rectangle: anchors are fractions of the parent
// (0,0 top-left, 1,1 bottom-right); offsets move the min and max corners in canvas units.
struct Layout {
  Vec2 anchor_min{0, 0};
  Vec2 anchor_max{1, 1};
  Vec2 offset_min{0, 0};
  Vec2 offset_max{0, 0};
  Vec2 pivot{0.5f, 0.5f};

  // A fixed-size box anchored at one point of the parent.
  static Layout At(Vec2 anchor, Vec2 position, Vec2 size, Vec2 pivot = {0.5f, 0.5f}) {
    Layout l;
    l.anchor_min = l.anchor_max = anchor;
    l.pivot = pivot;
    l.offset_min = {position.x - size.x * pivot.x, position.y - size.y * pivot.y};
    l.offset_max = {l.offset_min.x + size.x, l.offset_min.y + size.y};
    return l;
  }
  // Fills the parent, inset by the given edge offsets.
  static Layout Fill(float left = 0, float top = 0, float right = 0, float bottom = 0) {
    Layout l;
    l.offset_min = {left, top};
    l.offset_max = {-right, -bottom};
    return l;
  }
  Rect Resolve(const Rect& parent) const {
    float x0 = parent.x + parent.w * anchor_min.x + offset_min.x;
    float y0 = parent.y + parent.h * anchor_min.y + offset_min.y;
    float x1 = parent.x + parent.w * anchor_max.x + offset_max.x;
    float y1 = parent.y + parent.h * anchor_max.y + offset_max.y;
    return {x0, y0, std::max(0.f, x1 - x0), std::max(0.f, y1 - y0)};
  }
  Vec2 Size(const Rect& parent) const { Rect r = Resolve(parent); return {r.w, r.h}; }
};

}  // namespace engine
