/*
 * Runs a button's handler on a tap or a call from code, and paints the button when no sibling
 * component does. OnTap goes through Click, so both routes share one interactable check. Draw
 * blends each look from its resting to its pressed state by PressAmount.
 */
#include "engine/ui/Button.hpp"

#include "engine/render/Canvas.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/Panel.hpp"

namespace engine {

void Button::Click() {
  if (!IsInteractable() || !onClick) return;
  // A copy: the handler may replace onClick or remove the button.
  auto handler = onClick;
  handler();
}

void Button::OnTap(const PointerEvent&) { Click(); }

void Button::Draw(Canvas& canvas, const Rect& rect) {
  // An Image or Panel on the same object paints the background instead; drawing here too would
  // cover or double it.
  if (object().GetComponent<Image>() || object().GetComponent<Panel>()) return;
  float p = PressAmount();
  float alpha = IsInteractable() ? 1.f : style::kDisabledAlpha;
  switch (look) {
    case ButtonLook::Primary: {
      // The press settles the button: its shadow tightens and it sinks a unit.
      Rect r{rect.x, rect.y + p, rect.w, rect.h};
      Color shadow = style::WithAlpha(style::kShadow, alpha * (0.8f - 0.5f * p));
      // From p = 0 to p = 1 the shadow's offset goes from 3 to 1, its size from 10 to 5 and its
      // opacity factor from 0.8 to 0.3.
      canvas.FillShadow({r.x, r.y + 3 - 2 * p, r.w, r.h}, corner_radius, 10 - 5 * p, shadow);
      Color top = style::Mix(style::Mix(style::kAccent, style::kKnob, 0.10f), style::kAccentPressed, p);
      Color bottom = style::Mix(style::kAccent, style::Shade(style::kAccentPressed, 0.9f), p);
      canvas.FillGradient(r, corner_radius, style::WithAlpha(top, alpha), style::WithAlpha(bottom, alpha));
      canvas.StrokeRoundedRect(r, corner_radius, 1, style::WithAlpha(style::kKnob, alpha * 0.10f));
      break;
    }
    case ButtonLook::Secondary: {
      Color fill = style::Mix(style::kSurfaceRaised, style::kSurfaceHigh, p);
      // The shadow fades out completely at p = 1, so the raised surface looks pushed flat.
      canvas.FillShadow({rect.x, rect.y + 2, rect.w, rect.h}, corner_radius, 8,
                        style::WithAlpha(style::kShadow, alpha * 0.5f * (1 - p)));
      canvas.FillRoundedRect(rect, corner_radius, style::WithAlpha(fill, alpha));
      canvas.StrokeRoundedRect(rect, corner_radius, 1,
                               style::WithAlpha(style::Mix(style::kBorder, style::kAccent, p), alpha));
      break;
    }
    case ButtonLook::Ghost:
      if (p > 0) canvas.FillRoundedRect(rect, corner_radius, style::WithAlpha(style::kKnob, 0.10f * p));
      break;
  }
}

}  // namespace engine
