#pragma once
// A horizontal slider: a track, a fill up to the knob and a round knob. Its value stays within
// [min, max] (rounded when whole_numbers is set), and onValueChanged hears every real change of
// the value, from the user or from code (SetValue, a new range), and nothing else.
#include <functional>

#include "engine/ui/Selectable.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

class Slider : public Selectable {
 public:
  Slider() = default;
  Slider(float min, float max, float value, bool whole_numbers = false);

  float value() const { return value_; }
  // Clamps (and rounds) the value; reports it when it differs from the current one. A NaN is
  // refused with a warning.
  void SetValue(float value);
  void SetValueWithoutNotify(float value);
  // 0 at min .. 1 at max.
  float NormalizedValue() const;
  void SetNormalizedValue(float t);

  float min_value() const { return min_; }
  float max_value() const { return max_; }
  bool whole_numbers() const { return whole_; }
  // A new range or rounding keeps the value inside it; a value that moves because of that is
  // reported. A minimum above the maximum is swapped with it.
  void SetRange(float min, float max);
  void SetMinValue(float min) { SetRange(min, max_); }
  void SetMaxValue(float max) { SetRange(min_, max); }
  void SetWholeNumbers(bool whole);

  std::function<void(float)> onValueChanged;

  bool reverse = false;  // the maximum at the left
  Color track_color = style::kTrack;
  Color fill_color = style::kAccent;
  Color knob_color = style::kKnob;
  bool show_fill = true;
  float track_height = style::kSliderTrack;
  float knob_radius = style::kSliderKnob;

  bool HandlesDrag() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerMove(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnPointerCancel(const PointerEvent& e) override;
  void Draw(Canvas& canvas, const Rect& rect) override;

 private:
  float Clean(float v) const;
  bool Set(float v, bool notify);
  // The knob's centre for a normalised value, and the value under a position, in this rect.
  float KnobX(const Rect& rect, float t) const;
  float ValueAt(const Rect& rect, float x) const;

  float min_ = 0, max_ = 1, value_ = 0;
  bool whole_ = false;
  int drag_pointer_ = -1;
  float grab_offset_ = 0;
};

}  // namespace engine
