#pragma once
// A vertical scroll list: the object clips its children and moves a content child up and down
// under a drag (with inertia after the release and a soft stretch past the ends) or the mouse
// wheel. The content lays its children out with a VerticalLayout.
#include <cstdint>

#include "engine/core/Object.hpp"
#include "engine/render/Canvas.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

// Stacks the active children of its object from the top: each keeps its own height (or takes
// child_height), stretched to the width between the paddings or aligned within it. With
// fit_height the object's own height follows the stack.
struct Insets {
  float left = 0, top = 0, right = 0, bottom = 0;
};

class VerticalLayout : public Component {
 public:
  VerticalLayout() = default;
  explicit VerticalLayout(float spacing, Insets padding = Insets{}) : spacing(spacing), padding(padding) {}

  float spacing = style::kSpacing;
  Insets padding;
  float child_height = 0;  // 0: each child keeps its own height
  bool stretch_width = true;
  HAlign child_align = HAlign::Center;  // without stretching
  bool fit_height = true;

  // Lays the children out now (it also happens every frame and before drawing).
  void Rebuild();
  float ContentHeight() const { return content_height_; }

  void Update() override { Rebuild(); }
  void Draw(Canvas&, const Rect&) override { Rebuild(); }

 private:
  float content_height_ = 0;
};

class ScrollList : public Component {
 public:
  // The content: the object's child named "Content" (made, with a VerticalLayout, when the
  // object has none).
  Object* content() const;
  void SetContent(Object& content);

  // 0 at the top .. 1 at the bottom; a list that does not scroll reads 0.
  float ScrollPosition() const;
  void SetScrollPosition(float position);
  // The same in canvas units from the top.
  float ScrollOffset() const { return offset_; }
  void SetScrollOffset(float offset);
  float MaxOffset() const;
  // Scrolls just enough that the child of the content is in view.
  void ScrollToShow(const Object& child);
  bool IsMoving() const { return dragging_ || velocity_ != 0 || OutOfBounds(); }

  bool inertia = true;
  float deceleration = 0.135f;  // part of the speed left after a second of gliding
  bool elastic = true;          // stretch past the ends while dragged, spring back on release
  float wheel_step = 60;        // canvas units per wheel notch
  bool show_scrollbar = true;
  Color scrollbar_color = style::kTextSecondary;

  bool HandlesPointer() const override { return true; }
  bool HandlesDrag() const override { return true; }
  bool IsRaycastTarget() const override { return true; }
  void OnCreate() override;
  void OnPointerDown(const PointerEvent& e) override;
  void OnPointerMove(const PointerEvent& e) override;
  void OnPointerUp(const PointerEvent& e) override;
  void OnPointerCancel(const PointerEvent& e) override;
  bool OnWheel(const PointerEvent& e, float delta) override;
  void Update() override;
  void OnDisable() override;

  // Draws the scroll bar; called by the bar object that the list keeps above its content.
  void DrawScrollbar(Canvas& canvas, const Rect& rect);

 private:
  float ViewHeight() const;
  float ContentHeight() const;
  bool OutOfBounds() const;
  void Apply();
  void EndDrag();

  std::uint64_t content_ = 0;
  float offset_ = 0;
  bool dragging_ = false;
  int drag_pointer_ = -1;
  float drag_start_offset_ = 0;
  float drag_start_y_ = 0;
  float velocity_ = 0;  // canvas units per second, positive scrolling down the list
  float last_frame_offset_ = 0;
  double last_move_time_ = 0;
  float activity_ = 0;  // the scroll bar's visibility
};

}  // namespace engine
