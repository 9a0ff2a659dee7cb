#pragma once
// An on/off switch. onValueChanged hears every real change, from a tap or from code. In a
// ToggleGroup at most one toggle is on: turning one on turns the others off, and unless the
// group allows it, the toggle that is on cannot be turned off (neither by a tap nor by code
// while it is the only one on).
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/ui/Selectable.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

class ToggleGroup;

enum class ToggleLook {
  Auto,      // a radio button in a group, a switch otherwise
  Switch,
  Checkbox,
  Radio,
  None,      // the scene draws it (with `graphic`, an Image, a Panel)
};

class Toggle : public Selectable {
 public:
  Toggle() = default;
  explicit Toggle(bool on, ToggleGroup* group = nullptr);
  ~Toggle() override;

  bool isOn() const { return is_on_; }
  void SetIsOn(bool on);
  void SetIsOnWithoutNotify(bool on);
  std::function<void(bool)> onValueChanged;

  ToggleGroup* group() const { return group_; }
  void SetGroup(ToggleGroup* group);

  // An object shown while the toggle is on and hidden while it is off (a check mark).
  void SetGraphic(Object* graphic);

  ToggleLook look = ToggleLook::Auto;
  Color on_color = style::kAccent;
  Color off_color = style::kTrack;

  // The indicator's size for the current look (the label goes to its right).
  Vec2 IndicatorSize() const;

  void OnCreate() override;
  void OnTap(const PointerEvent& e) override;
  void OnDestroy() override;
  void Update() override;
  void Draw(Canvas& canvas, const Rect& rect) override;

 private:
  friend class ToggleGroup;
  void Set(bool on, bool notify);
  void ShowGraphic();
  ToggleLook EffectiveLook() const;

  bool is_on_ = false;
  ToggleGroup* group_ = nullptr;
  std::uint64_t graphic_ = 0;
  float shown_ = 0;  // the indicator's eased position, 0 off .. 1 on
};

class ToggleGroup : public Component {
 public:
  ToggleGroup() = default;
  explicit ToggleGroup(bool allow_switch_off) : allowSwitchOff(allow_switch_off) {}
  ~ToggleGroup() override;

  bool allowSwitchOff = false;

  const std::vector<Toggle*>& toggles() const { return toggles_; }
  bool AnyTogglesOn() const;
  Toggle* ActiveToggle() const;  // the one that is on, or nullptr
  // Turns every toggle off, whatever allowSwitchOff says; each change is reported.
  void SetAllTogglesOff();

  // Without allowSwitchOff, one toggle must be on: the first is, if none was.
  void Start() override;
  void OnDestroy() override;

 private:
  friend class Toggle;
  void Add(Toggle* t);
  void Remove(Toggle* t);
  void TurnOthersOff(Toggle* on, bool notify);
  void Detach();

  std::vector<Toggle*> toggles_;
};

}  // namespace engine
