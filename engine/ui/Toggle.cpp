/*
 * Keeps a toggle's state, its group's choice and its drawn indicator in step. A tap or a setter
 * goes through Set, which may refuse; otherwise it stores the state, updates the graphic, has the
 * group switch the others off and then calls the listener. Update eases shown_ towards the state
 * for Draw, so the logic does not wait for the animation. Toggle and group hold plain pointers to
 * each other, cleared when either goes away.
 */
#include "engine/ui/Toggle.hpp"

#include <algorithm>

#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"
#include "engine/render/Canvas.hpp"

namespace engine {

// shown_ starts at its end position, so a toggle created on does not slide in. Joining a group
// while on switches the group's others off at once.
Toggle::Toggle(bool on, ToggleGroup* group) : is_on_(on), shown_(on ? 1.f : 0.f) {
  SetGroup(group);
}

Toggle::~Toggle() { SetGroup(nullptr); }

// The old group forgets the toggle before the new one lists it, so it is in one group at most.
// Setting the same group again does nothing, which lets both OnDestroy and the destructor pass
// nullptr.
void Toggle::SetGroup(ToggleGroup* group) {
  if (group_ == group) return;
  if (group_) group_->Remove(this);
  group_ = group;
  if (group_) {
    group_->Add(this);
    if (is_on_) group_->TurnOthersOff(this, true);
  }
}

void Toggle::SetIsOn(bool on) { Set(on, true); }
void Toggle::SetIsOnWithoutNotify(bool on) { Set(on, false); }

void Toggle::Set(bool on, bool notify) {
  if (on == is_on_) return;
  // The group's last choice stays. When another toggle is turned on, TurnOthersOff writes is_on_
  // directly and so gets past this check.
  if (!on && group_ && !group_->allowSwitchOff && group_->ActiveToggle() == this) return;
  is_on_ = on;
  ShowGraphic();
  // The others go off first, so listeners hear the group's old choice end before the new one.
  if (on && group_) group_->TurnOthersOff(this, notify);
  if (notify && onValueChanged) {
    // A copy is called, so a listener may replace onValueChanged while it runs.
    auto handler = onValueChanged;
    handler(is_on_);
  }
}

void Toggle::SetGraphic(Object* graphic) {
  graphic_ = graphic ? graphic->id() : 0;
  ShowGraphic();
}

void Toggle::ShowGraphic() {
  if (!graphic_) return;
  if (Object* g = world().ById(graphic_)) g->SetActive(is_on_);
}

void Toggle::OnCreate() { ShowGraphic(); }

void Toggle::OnTap(const PointerEvent&) {
  if (IsInteractable()) SetIsOn(!is_on_);
}

void Toggle::OnDestroy() { SetGroup(nullptr); }

void Toggle::Update() {
  Selectable::Update();
  float target = is_on_ ? 1.f : 0.f;
  float step = static_cast<float>(Time::UnscaledDeltaTime()) / 0.12f;
  // A full slide takes 0.12 s: a frame of 0.03 s moves it by 0.25, and min and max stop it at the
  // target.
  shown_ = shown_ < target ? std::min(target, shown_ + step) : std::max(target, shown_ - step);
}

ToggleLook Toggle::EffectiveLook() const {
  if (look != ToggleLook::Auto) return look;
  return group_ ? ToggleLook::Radio : ToggleLook::Switch;
}

Vec2 Toggle::IndicatorSize() const {
  switch (EffectiveLook()) {
    case ToggleLook::Switch: return {style::kSwitchWidth, style::kSwitchHeight};
    case ToggleLook::Checkbox:
    case ToggleLook::Radio: return {style::kCheckSize, style::kCheckSize};
    default: return {0, 0};
  }
}

void Toggle::Draw(Canvas& canvas, const Rect& rect) {
  ToggleLook kind = EffectiveLook();
  if (kind == ToggleLook::None) return;
  float alpha = IsInteractable() ? 1.f : style::kDisabledAlpha;
  float t = shown_;
  float p = PressAmount();
  Vec2 size = IndicatorSize();
  Rect box{rect.x, rect.y + (rect.h - size.y) / 2, size.x, size.y};
  auto a = [&](Color c) { return style::WithAlpha(c, alpha); };
  switch (kind) {
    case ToggleLook::Switch: {
      canvas.FillRoundedRect(box, box.h / 2, a(style::Mix(off_color, on_color, t)));
      float r = box.h / 2 - 3;
      // With the 46 × 26 switch the knob's radius is 10 and its centre runs from 13 to 33 units
      // from the left edge, leaving a gap of 3 at both ends.
      float cx = box.x + box.h / 2 + (box.w - box.h) * t, cy = box.y + box.h / 2;
      if (p > 0) canvas.FillCircle({cx, cy}, r + 8 * p, a(style::WithAlpha(style::kAccentSoft, p)));
      canvas.FillShadow({cx - r, cy - r + 1, 2 * r, 2 * r}, r, 3, a(style::kShadow));
      canvas.FillCircle({cx, cy}, r, a(style::kKnob));
      break;
    }
    case ToggleLook::Checkbox: {
      if (p > 0) canvas.FillCircle(box.Center(), box.w / 2 + 8 * p, a(style::WithAlpha(style::kAccentSoft, p)));
      canvas.FillRoundedRect(box, 6, a(style::Mix(style::kSurfaceRaised, on_color, t)));
      canvas.StrokeRoundedRect(box, 6, 2, a(style::Mix(style::kBorder, on_color, t)));
      if (t > 0) {
        Color mark = a(style::WithAlpha(style::kTextOnAccent, t));
        Vec2 p0{box.x + box.w * 0.24f, box.y + box.h * 0.52f};
        Vec2 p1{box.x + box.w * 0.43f, box.y + box.h * 0.70f};
        Vec2 p2{box.x + box.w * 0.77f, box.y + box.h * 0.32f};
        canvas.DrawLine(p0, p1, 2.6f, mark);
        canvas.DrawLine(p1, p2, 2.6f, mark);
        canvas.FillCircle(p1, 1.3f, mark);
      }
      break;
    }
    case ToggleLook::Radio: {
      Vec2 c = box.Center();
      float r = box.w / 2;
      if (p > 0) canvas.FillCircle(c, r + 8 * p, a(style::WithAlpha(style::kAccentSoft, p)));
      canvas.FillCircle(c, r, a(style::Mix(style::kBorder, on_color, t)));
      canvas.FillCircle(c, r - 2, a(style::kSurfaceRaised));
      if (t > 0) canvas.FillCircle(c, (r - 6) * t, a(on_color));
      break;
    }
    default: break;
  }
}

ToggleGroup::~ToggleGroup() { Detach(); }

void ToggleGroup::OnDestroy() { Detach(); }

void ToggleGroup::Detach() {
  auto toggles = std::move(toggles_);
  toggles_.clear();
  // Without this the toggles would later call Remove on a group that is gone.
  for (Toggle* t : toggles) t->group_ = nullptr;
}

void ToggleGroup::Add(Toggle* t) {
  if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}

void ToggleGroup::Remove(Toggle* t) {
  toggles_.erase(std::remove(toggles_.begin(), toggles_.end(), t), toggles_.end());
}

bool ToggleGroup::AnyTogglesOn() const { return ActiveToggle() != nullptr; }

Toggle* ToggleGroup::ActiveToggle() const {
  for (Toggle* t : toggles_)
    if (t->is_on_) return t;
  return nullptr;
}

void ToggleGroup::TurnOthersOff(Toggle* on, bool notify) {
  auto toggles = toggles_;  // a listener may regroup toggles
  for (Toggle* t : toggles) {
    // A listener called earlier in this loop may have regrouped a toggle or turned it off, so both
    // are checked at its turn.
    if (t == on || !t->is_on_ || t->group_ != this) continue;
    t->is_on_ = false;
    t->ShowGraphic();
    if (notify && t->onValueChanged) {
      auto handler = t->onValueChanged;
      handler(false);
    }
  }
}

void ToggleGroup::SetAllTogglesOff() {
  bool allow = allowSwitchOff;
  // Otherwise Set would refuse to turn off the last toggle that is on; the old value comes back
  // after the loop.
  allowSwitchOff = true;
  auto toggles = toggles_;
  for (Toggle* t : toggles) t->SetIsOn(false);
  allowSwitchOff = allow;
}

void ToggleGroup::Start() {
  if (!allowSwitchOff && !toggles_.empty() && !AnyTogglesOn()) toggles_.front()->SetIsOn(true);
}

}  // namespace engine
