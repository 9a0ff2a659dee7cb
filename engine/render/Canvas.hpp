#pragma once
// What components draw on: the reference canvas, in canvas units. The SDL implementation maps
// it to the window's pixels (and to an offscreen surface for screenshots).
#include <string_view>

#include "engine/core/Math.hpp"

namespace engine {

class Picture;

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

// How a text is set. Sizes are in canvas units at scale 1.
struct TextStyle {
  float size = 18;
  Color color{255, 255, 255, 255};
  bool bold = false;
  bool italic = false;
  HAlign h_align = HAlign::Left;
  VAlign v_align = VAlign::Top;
  bool wrap = true;          // break lines at the box width (by words; by characters for CJK)
  bool rich = false;         // <b>, <i>, <color=#rrggbb[aa]>, <size=n>
  bool best_fit = false;     // shrink, down to min_size, until the text fits the box
  float min_size = 10;
  bool ellipsis = false;     // cut what does not fit and end the last line with "…"
  float line_spacing = 1.0f; // times the font's line height
  friend bool operator==(const TextStyle&, const TextStyle&) = default;
};

// A 9-slice border, in the picture's own pixels: the edges keep their size, the middle stretches.
struct PictureBorder {
  float left = 0, top = 0, right = 0, bottom = 0;
  bool empty() const { return left <= 0 && top <= 0 && right <= 0 && bottom <= 0; }
  friend bool operator==(const PictureBorder&, const PictureBorder&) = default;
};

class Canvas {
 public:
  virtual ~Canvas() = default;

  // Canvas size in canvas units, and output pixels per canvas unit.
  virtual Vec2 Size() const = 0;
  virtual float PixelScale() const = 0;

  // Drawing stays inside the intersection of every pushed clip rectangle.
  virtual void PushClip(const Rect& rect) = 0;
  virtual void PopClip() = 0;
  // The current clip rectangle (the whole canvas when none is pushed).
  virtual Rect ClipRect() const = 0;

  virtual void FillRect(const Rect& rect, Color color) = 0;
  // Rounded shapes are antialiased; a radius larger than half the short side makes a pill.
  virtual void FillRoundedRect(const Rect& rect, float radius, Color color) = 0;
  // A vertical gradient from `top` to `bottom` inside a rounded rectangle (radius 0: square).
  virtual void FillGradient(const Rect& rect, float radius, Color top, Color bottom) = 0;
  // An outline of `width` drawn inside the rectangle's edge.
  virtual void StrokeRoundedRect(const Rect& rect, float radius, float width, Color color) = 0;
  // A soft shadow: the rounded rectangle blurred over `blur` units around its edge.
  virtual void FillShadow(const Rect& rect, float radius, float blur, Color color) = 0;
  virtual void FillTriangle(Vec2 a, Vec2 b, Vec2 c, Color color) = 0;
  // A line of `width` with square ends, antialiased.
  virtual void DrawLine(Vec2 a, Vec2 b, float width, Color color) = 0;

  virtual void FillCircle(Vec2 center, float radius, Color color) {
    FillRoundedRect({center.x - radius, center.y - radius, 2 * radius, 2 * radius}, radius, color);
  }

  // A picture stretched over the rectangle and multiplied by the tint. With a border, the edges
  // keep their size (times border_scale canvas units per picture pixel) and the middle stretches.
  virtual void DrawPicture(const Picture& picture, const Rect& rect, Color tint = {},
                           const PictureBorder& border = {}, float border_scale = 1) = 0;

  // A text laid out in the box. `scale` is the object's scale: the font grows with its vertical
  // part, and a horizontal part that differs stretches the glyphs.
  virtual void DrawText(std::string_view text, const TextStyle& style, const Rect& box,
                        Vec2 scale = {1, 1}) = 0;
  // The size the text takes, in canvas units, wrapped at max_width (0: no wrapping).
  virtual Vec2 MeasureText(std::string_view text, const TextStyle& style, float max_width = 0) = 0;
};

}  // namespace engine
