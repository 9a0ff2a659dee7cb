#pragma once
// A button: a tap (or Click() from code) calls onClick while it is interactable. With an Image
// or a Panel on the same object those draw it, darkened while pressed; otherwise it draws its
// own rounded look. Its label is a child Text.
#include <functional>

#include "engine/ui/Selectable.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

enum class ButtonLook {
  Primary,    // filled with the accent colour
  Secondary,  // a raised surface with a fine border
  Ghost,      // nothing at rest; a light wash while pressed
};

class Button : public Selectable {
 public:
  Button() = default;
  explicit Button(std::function<void()> on_click, ButtonLook look = ButtonLook::Primary)
      : onClick(std::move(on_click)), look(look) {}

  std::function<void()> onClick;
  ButtonLook look = ButtonLook::Primary;
  float corner_radius = style::kRadius;

  // What a tap does: onClick, when the button is interactable, enabled and active.
  void Click();

  void OnTap(const PointerEvent& e) override;
  void Draw(Canvas& canvas, const Rect& rect) override;
};

}  // namespace engine
