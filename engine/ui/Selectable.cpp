/*
 * Tracks which pointers press a widget and turns that into an eased amount and a tinted colour.
 * Pointer events only record state in pointers_, over_ and hold_until_; Update moves press_
 * towards it, and the colour functions read press_. The static lookups let other components on or
 * below the widget follow its state.
 */
#include "engine/ui/Selectable.hpp"

#include <algorithm>

#include "engine/core/Time.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

Color Selectable::StateColor(Color base) const {
  Color c = base;
  if (press_ > 0) c = style::Mix(c, style::Shade(c, style::kPressedShade), press_);
  if (!IsInteractable()) c = style::WithAlpha(c, style::kDisabledAlpha);
  return c;
}

Color Selectable::StateColorFor(const Object& object, Color base) {
  for (const auto& c : object.components())
    if (auto* s = dynamic_cast<const Selectable*>(c.get()); s && s->enabled())
      return s->StateColor(base);
  return base;
}

float Selectable::LabelAlphaFor(const Object& object) {
  // The nearest widget above the label decides; two levels cover label-in-button layouts.
  int depth = 0;
  // The object itself counts as the first step, so the search ends at its grandparent. Only the
  // interactable flag decides here.
  for (const Object* o = &object; o && depth < 3; o = o->parent(), ++depth)
    for (const auto& c : o->components())
      if (auto* s = dynamic_cast<const Selectable*>(c.get()); s && s->enabled())
        return s->interactable ? 1.f : style::kDisabledAlpha;
  return 1.f;
}

void Selectable::OnPointerDown(const PointerEvent& e) {
  if (!IsInteractable()) return;
  if (std::find(pointers_.begin(), pointers_.end(), e.pointer) == pointers_.end())
    pointers_.push_back(e.pointer);
  over_ = true;
  // Twice the ease-in time lets press_ reach 1 even if the pointer lifts at once.
  hold_until_ = Time::RealTimeSinceStart() + 2 * style::kPressIn;
}

void Selectable::OnPointerUp(const PointerEvent& e) { Release(e.pointer); }

void Selectable::OnPointerCancel(const PointerEvent& e) {
  Release(e.pointer);
  // A cancelled press fades at once, without the hold of a tap.
  hold_until_ = 0;
}

void Selectable::OnPointerMove(const PointerEvent& e) {
  // Sliding off releases the look but keeps the pointer, so sliding back presses again.
  if (!pointers_.empty()) over_ = object().WorldRect().Contains(e.position);
}

void Selectable::Release(int pointer) {
  pointers_.erase(std::remove(pointers_.begin(), pointers_.end(), pointer), pointers_.end());
  if (pointers_.empty()) over_ = false;
}

void Selectable::Update() {
  bool held = IsPressed() || Time::RealTimeSinceStart() < hold_until_;
  float dt = static_cast<float>(Time::UnscaledDeltaTime());
  if (held) press_ = std::min(1.f, press_ + dt / static_cast<float>(style::kPressIn));
  else press_ = std::max(0.f, press_ - dt / static_cast<float>(style::kPressOut));
}

void Selectable::OnDisable() {
  pointers_.clear();
  over_ = false;
  press_ = 0;
  hold_until_ = 0;
}

}  // namespace engine
