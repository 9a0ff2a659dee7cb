/*
 * Paints a surface from back to front: shadow, fill, border. Fill and border take their colours
 * through a Selectable on the same object, so a panel used as a button's background shows its
 * state.
 */
#include "engine/ui/Panel.hpp"

#include "engine/ui/Selectable.hpp"

namespace engine {

void Panel::Draw(Canvas& canvas, const Rect& rect) {
  if (shadow && shadow_color.a > 0) {
    Rect s{rect.x + shadow_offset.x, rect.y + shadow_offset.y, rect.w, rect.h};
    canvas.FillShadow(s, corner_radius, shadow_blur, shadow_color);
  }
  Color top = Selectable::StateColorFor(object(), color);
  Color bottom = color_bottom ? Selectable::StateColorFor(object(), *color_bottom) : top;
  canvas.FillGradient(rect, corner_radius, top, bottom);
  if (border_width > 0 && border_color.a > 0)
    canvas.StrokeRoundedRect(rect, corner_radius, border_width,
                             Selectable::StateColorFor(object(), border_color));
}

}  // namespace engine
