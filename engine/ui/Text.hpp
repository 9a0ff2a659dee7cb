#pragma once
// A text label: plain, or rich with <b>, <i>, <color=#rrggbb[aa]> and <size=n>. It is drawn in
// its object's rectangle and grows with the object's scale.
#include <string>

#include "engine/core/Object.hpp"
#include "engine/render/Canvas.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

class Text : public Component {
 public:
  Text() = default;
  explicit Text(std::string text, float size = style::kFontBody, Color color = style::kText)
      : font_size(size), color(color), text_(std::move(text)) {}

  const std::string& text() const { return text_; }
  void SetText(std::string text) { text_ = std::move(text); }

  float font_size = style::kFontBody;
  Color color = style::kText;
  HAlign h_align = HAlign::Center;
  VAlign v_align = VAlign::Middle;
  bool bold = false;
  bool italic = false;
  bool rich = false;
  bool wrap = true;
  bool best_fit = false;  // shrink to fit the rectangle, down to min_font_size
  float min_font_size = 10;
  bool ellipsis = false;  // end what does not fit with "…"
  float line_spacing = 1.0f;
  bool raycast_target = false;

  TextStyle Style() const;
  bool IsRaycastTarget() const override { return raycast_target; }
  void Draw(Canvas& canvas, const Rect& rect) override;

 private:
  std::string text_;
};

// The product of the scales of the object and its ancestors.
Vec2 WorldScale(const Object& object);

}  // namespace engine
