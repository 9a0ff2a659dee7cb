/*
 * Draws an object's picture, or a rounded colour fill when it has none, tinted by the state colour
 * from Selectable; with neither it draws nothing.
 */
#include "engine/ui/Image.hpp"

#include "engine/ui/Selectable.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

void Image::Draw(Canvas& canvas, const Rect& rect) {
  if (picture) {
    Rect r = rect;
    if (preserve_aspect && picture->width() > 0 && picture->height() > 0 && r.w > 0 && r.h > 0) {
      float aspect = static_cast<float>(picture->width()) / static_cast<float>(picture->height());
      // A 200 x 100 rect with a square picture gives 2 > 1, so the picture is 100 wide and starts
      // 50 further in.
      if (r.w / r.h > aspect) {
        float w = r.h * aspect;
        r.x += (r.w - w) / 2;
        r.w = w;
      } else {
        float h = r.w / aspect;
        r.y += (r.h - h) / 2;
        r.h = h;
      }
    }
    canvas.DrawPicture(*picture, r, Selectable::StateColorFor(object(), tint), border, border_scale);
  } else if (fill) {
    Color c = Selectable::StateColorFor(object(), style::Multiply(*fill, tint));
    canvas.FillRoundedRect(rect, corner_radius, c);
  }
}

}  // namespace engine
