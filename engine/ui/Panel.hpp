#pragma once
// A surface: a rounded rectangle of one colour or a vertical gradient, with an optional border
// and a soft drop shadow. It catches the pointer, so what lies under a panel is not tapped.
#include <optional>

#include "engine/core/Object.hpp"
#include "engine/render/Canvas.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

class Panel : public Component {
 public:
  Panel() = default;
  explicit Panel(Color color, float radius = style::kRadius) : color(color), corner_radius(radius) {}

  Color color = style::kSurface;
  std::optional<Color> color_bottom;  // a vertical gradient from `color` down to this
  float corner_radius = style::kRadius;
  Color border_color = style::kBorder;
  float border_width = 0;
  bool shadow = false;
  float shadow_blur = style::kShadowBlur;
  Vec2 shadow_offset{0, style::kShadowOffset};
  Color shadow_color = style::kShadow;
  bool raycast_target = true;

  bool IsRaycastTarget() const override { return raycast_target; }
  void Draw(Canvas& canvas, const Rect& rect) override;
};

}  // namespace engine
