/*
 * Maps a pointer's x to a value in a range and draws the knob where that value lies. Changes of
 * the value pass through Set, which cleans, compares, stores and reports; SetRange does the same
 * job for the bounds and then sends the current value through Set again. ValueAt and KnobX are
 * opposite conversions and must use the same track ends. One pointer at a time owns the drag,
 * through drag_pointer_.
 */
#include "engine/ui/Slider.hpp"

#include <cmath>

#include "engine/Log.hpp"
#include "engine/render/Canvas.hpp"

namespace engine {

Slider::Slider(float min, float max, float value, bool whole_numbers) : whole_(whole_numbers) {
  // The range comes first, because the value is clamped against it. No handler is attached yet, so
  // neither call reports.
  SetRange(min, max);
  SetValueWithoutNotify(value);
}

float Slider::Clean(float v) const {
  if (whole_) v = std::round(v);
  return std::clamp(v, min_, max_);
}

bool Slider::Set(float v, bool notify) {
  // NaN differs from everything, itself included, so it would get past the equality test below.
  if (std::isnan(v)) {
    log::Warn("slider: a value of NaN is refused; the value stays ", value_);
    return false;
  }
  v = Clean(v);
  if (v == value_) return false;
  // Stored before the handler runs, so the handler reads the new value and setting that same value
  // again ends at the test above.
  value_ = v;
  if (notify && onValueChanged) {
    auto handler = onValueChanged;
    handler(value_);
  }
  return true;
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::NormalizedValue() const {
  return max_ > min_ ? (value_ - min_) / (max_ - min_) : 0.f;
}

void Slider::SetNormalizedValue(float t) { SetValue(min_ + (max_ - min_) * t); }

void Slider::SetRange(float min, float max) {
  if (std::isnan(min) || std::isnan(max)) {
    log::Warn("slider: a range of NaN is refused");
    return;
  }
  if (min > max) std::swap(min, max);
  // Bounds round inwards: 0.5..3.7 becomes 1..3. Where no whole number lies between them, as in
  // 0.2..0.8, both become 1, so the maximum never falls below the minimum.
  if (whole_) {
    min = std::ceil(min);
    max = std::max(min, std::floor(max));
  }
  min_ = min;
  max_ = max;
  Set(value_, true);
}

void Slider::SetWholeNumbers(bool whole) {
  if (whole_ == whole) return;
  whole_ = whole;
  SetRange(min_, max_);
}

float Slider::KnobX(const Rect& rect, float t) const {
  float left = rect.x + knob_radius, right = rect.x + rect.w - knob_radius;
  // A rectangle narrower than the knob leaves no travel, so the knob rests in the middle.
  if (right < left) left = right = rect.x + rect.w / 2;
  if (reverse) t = 1 - t;
  return left + (right - left) * t;
}

float Slider::ValueAt(const Rect& rect, float x) const {
  float left = rect.x + knob_radius, right = rect.x + rect.w - knob_radius;
  // With x 0, width 220 and radius 10 the travel is 10..210; a press at 60 gives t 0.25, which is
  // 25 in a range of 0..100, or 75 when reversed.
  float t = right > left ? (x - left) / (right - left) : 0.f;
  t = std::clamp(t, 0.f, 1.f);
  if (reverse) t = 1 - t;
  return min_ + (max_ - min_) * t;
}

void Slider::OnPointerDown(const PointerEvent& e) {
  Selectable::OnPointerDown(e);
  if (!IsInteractable() || drag_pointer_ >= 0) return;
  drag_pointer_ = e.pointer;
  Rect rect = object().WorldRect();
  float knob = KnobX(rect, NormalizedValue());
  // Grabbing the knob keeps it under the finger; a press on the track jumps there.
  if (std::abs(e.position.x - knob) <= knob_radius + 6) {
    // With the knob at 100 and a press at 94 this is 6, so a move to 104 puts the knob at 110 and
    // it does not jump.
    grab_offset_ = knob - e.position.x;
  } else {
    grab_offset_ = 0;
    SetValue(ValueAt(rect, e.position.x));
  }
}

void Slider::OnPointerMove(const PointerEvent& e) {
  Selectable::OnPointerMove(e);
  if (e.pointer != drag_pointer_ || !IsInteractable()) return;
  SetValue(ValueAt(object().WorldRect(), e.position.x + grab_offset_));
}

void Slider::OnPointerUp(const PointerEvent& e) {
  Selectable::OnPointerUp(e);
  if (e.pointer == drag_pointer_) drag_pointer_ = -1;
}

void Slider::OnPointerCancel(const PointerEvent& e) {
  Selectable::OnPointerCancel(e);
  if (e.pointer == drag_pointer_) drag_pointer_ = -1;
}

void Slider::Draw(Canvas& canvas, const Rect& rect) {
  float alpha = IsInteractable() ? 1.f : style::kDisabledAlpha;
  float cy = rect.y + rect.h / 2;
  float h = std::min(track_height, rect.h);
  // The track reaches half its height past the knob's end positions, so its round caps are centred
  // on them.
  Rect track{rect.x + knob_radius - h / 2, cy - h / 2, std::max(0.f, rect.w - 2 * knob_radius + h), h};
  canvas.FillRoundedRect(track, h / 2, style::WithAlpha(track_color, alpha));
  float knob = KnobX(rect, NormalizedValue());
  if (show_fill) {
    float x0 = reverse ? knob : track.x, x1 = reverse ? track.x + track.w : knob;
    if (x1 > x0) canvas.FillRoundedRect({x0, track.y, x1 - x0, h}, h / 2, style::WithAlpha(fill_color, alpha));
  }
  // A drag keeps the full halo even when the finger leaves the rectangle, where PressAmount()
  // would fade.
  float p = drag_pointer_ >= 0 ? 1.f : PressAmount();
  if (p > 0) canvas.FillCircle({knob, cy}, knob_radius + 7 * p, style::WithAlpha(style::kAccentSoft, alpha * p));
  canvas.FillShadow({knob - knob_radius, cy - knob_radius + 1.5f, 2 * knob_radius, 2 * knob_radius},
                    knob_radius, 5, style::WithAlpha(style::kShadow, alpha));
  canvas.FillCircle({knob, cy}, knob_radius, style::WithAlpha(knob_color, alpha));
}

}  // namespace engine
