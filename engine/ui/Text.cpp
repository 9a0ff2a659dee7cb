/*
 * Turns a label's fields into a TextStyle and draws its string in the given rectangle, dimmed by
 * the alpha Selectable reports for its object.
 */
#include "engine/ui/Text.hpp"

#include "engine/ui/Selectable.hpp"

namespace engine {

Vec2 WorldScale(const Object& object) {
  Vec2 s{1, 1};
  for (const Object* o = &object; o; o = o->parent()) {
    s.x *= o->scale.x;
    s.y *= o->scale.y;
  }
  return s;
}

TextStyle Text::Style() const {
  TextStyle s;
  s.size = font_size;
  s.color = color;
  s.bold = bold;
  s.italic = italic;
  s.h_align = h_align;
  s.v_align = v_align;
  s.wrap = wrap;
  s.rich = rich;
  s.best_fit = best_fit;
  s.min_size = min_font_size;
  s.ellipsis = ellipsis;
  s.line_spacing = line_spacing;
  return s;
}

void Text::Draw(Canvas& canvas, const Rect& rect) {
  if (text_.empty()) return;
  TextStyle s = Style();
  // The fade goes into the copy, so the color field keeps its own alpha and repeated draws do not
  // add up.
  s.color = style::WithAlpha(s.color, Selectable::LabelAlphaFor(object()));
  canvas.DrawText(text_, s, rect, WorldScale(object()));
}

}  // namespace engine
