#pragma once
// What every interactive widget shares: the interactable flag, the pointers pressing it and an
// eased press amount that its graphics (and an Image or Panel on the same object) show.
#include <vector>

#include "engine/core/Object.hpp"

namespace engine {

class Selectable : public Component {
 public:
  bool interactable = true;

  // Interactable, enabled and active.
  bool IsInteractable() const { return interactable && IsActiveAndEnabled(); }
  // A pointer went down on it and is still over it.
  bool IsPressed() const { return !pointers_.empty() && over_; }
  // 0 at rest .. 1 pressed, eased over a few frames.
  float PressAmount() const { return press_; }

  // The colour a graphic of this widget shows for `base` in the current state: darker while
  // pressed, fainter while not interactable.
  Color StateColor(Color base) const;
  // The same for any object: through its Selectable, or `base` unchanged when it has none.
  static Color StateColorFor(const Object& object, Color base);
  // How much a label under this object keeps of its opacity (disabled widgets fade their text).
  static float LabelAlphaFor(const Object& object);

  bool HandlesPointer() const override { return true; }
  bool IsRaycastTarget() const override { return true; }
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnPointerMove(const PointerEvent& e) override;
  void OnPointerCancel(const PointerEvent& e) override;
  void Update() override;
  void OnDisable() override;

 protected:
  void Release(int pointer);

 private:
  std::vector<int> pointers_;
  bool over_ = false;
  float press_ = 0;
  double hold_until_ = 0;  // a quick tap still shows its press for a moment
};

}  // namespace engine
