/*
 * Stacks children vertically and scrolls such a stack inside a clipping view. The shared state is
 * offset_, the distance the content is moved up: pointer, wheel and setters write it, and Apply
 * copies it to the content's position. Update turns a drag into a speed, springs a stretched list
 * back or lets it glide, depending on which state it finds. The limits come from MaxOffset, which
 * lays out a content that has a VerticalLayout before measuring it.
 */
#include "engine/ui/ScrollList.hpp"

#include <algorithm>
#include <cmath>

#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"

namespace engine {

namespace {

constexpr float kMaxSpeed = 5000;   // canvas units per second
constexpr float kStopSpeed = 10;
constexpr double kStillBeforeRelease = 0.1;  // a finger that rested this long lets go without a glide

// The scroll bar sits above the content and draws what its list tells it.
class ScrollBar : public Component {
 public:
  void Draw(Canvas& canvas, const Rect& rect) override {
    if (Object* list = object().parent())
      if (auto* s = list->GetComponent<ScrollList>()) s->DrawScrollbar(canvas, rect);
  }
};

// How far a drag past the end shows: less and less the further it goes, never beyond the view.
float Stretch(float beyond, float view) {
  if (view <= 0) return 0;
  // With a view of 400, a drag 200 past the end shows as about 86 and one of 400 as about 142.
  return (1 - 1 / (beyond * 0.55f / view + 1)) * view;
}

}  // namespace

// Walks down the children with y as the running edge. With top and bottom padding 10, spacing 8
// and two children of height 40, they take 10..50 and 58..98, and the content height is 108.
// Inactive and destroyed children take neither room nor spacing.
void VerticalLayout::Rebuild() {
  Object& o = object();
  float y = padding.top;
  int count = 0;
  for (const auto& child : o.children()) {
    if (!child->ActiveSelf() || child->IsDestroyed()) continue;
    Layout& l = child->layout;
    // A child whose vertical anchors differ has no fixed height to read, so it gets a standard
    // row. The anchors are made equal below, so the next pass reads the same height back from the
    // offsets.
    float h = child_height > 0 ? child_height
              : l.anchor_min.y == l.anchor_max.y ? l.offset_max.y - l.offset_min.y
                                                 : style::kRowHeight;
    h = std::max(0.f, h);
    if (count > 0) y += spacing;
    l.anchor_min.y = l.anchor_max.y = 0;
    l.offset_min.y = y;
    l.offset_max.y = y + h;
    if (stretch_width) {
      l.anchor_min.x = 0;
      l.anchor_max.x = 1;
      l.offset_min.x = padding.left;
      l.offset_max.x = -padding.right;
    } else if (l.anchor_min.x == l.anchor_max.x) {
      // The width is read before the offsets are overwritten, since they are its only source.
      float w = l.offset_max.x - l.offset_min.x;
      switch (child_align) {
        case HAlign::Left:
          l.anchor_min.x = l.anchor_max.x = 0;
          l.offset_min.x = padding.left;
          break;
        case HAlign::Center:
          l.anchor_min.x = l.anchor_max.x = 0.5f;
          // Centres between the paddings, not in the whole width: with left padding 20, right 0
          // and width 100, the child spans -40..60 around the middle.
          l.offset_min.x = -w / 2 + (padding.left - padding.right) / 2;
          break;
        case HAlign::Right:
          l.anchor_min.x = l.anchor_max.x = 1;
          l.offset_min.x = -padding.right - w;
          break;
      }
      l.offset_max.x = l.offset_min.x + w;
    }
    child->position = {0, 0};  // the layout places; a position of the child's own is not kept
    y += h;
    ++count;
  }
  y += padding.bottom;
  content_height_ = y;
  if (fit_height) {
    Layout& own = o.layout;
    // Joining the anchors makes the height depend on the offsets alone; the top edge stays and the
    // bottom follows the stack.
    own.anchor_max.y = own.anchor_min.y;
    own.offset_max.y = own.offset_min.y + y;
  }
}

void ScrollList::OnCreate() {
  Object& o = object();
  o.clips_children = true;
  if (Object* found = o.FindChild("Content")) {
    content_ = found->id();
  } else {
    Object& c = o.AddChild("Content");
    // Full width and no height at the top edge; the layout's fit_height then gives it its height.
    c.layout.anchor_min = {0, 0};
    c.layout.anchor_max = {1, 0};
    c.layout.offset_min = {0, 0};
    c.layout.offset_max = {0, 0};
    c.AddComponent<VerticalLayout>();
    content_ = c.id();
  }
  o.AddChild("Scrollbar").AddComponent<ScrollBar>();
}

// The content is kept by id and looked up on each call, with 0 for none; callers handle a null
// result.
Object* ScrollList::content() const { return content_ ? world().ById(content_) : nullptr; }

void ScrollList::SetContent(Object& content) {
  content_ = content.id();
  offset_ = 0;
  velocity_ = 0;
  Apply();
}

float ScrollList::ViewHeight() const { return object().LocalRect().h; }

float ScrollList::ContentHeight() const {
  Object* c = content();
  if (!c) return 0;
  if (auto* layout = c->GetComponent<VerticalLayout>()) {
    layout->Rebuild();
    return layout->ContentHeight();
  }
  return c->LocalRect().h;
}

float ScrollList::MaxOffset() const { return std::max(0.f, ContentHeight() - ViewHeight()); }

bool ScrollList::OutOfBounds() const { return offset_ < 0 || offset_ > MaxOffset(); }

float ScrollList::ScrollPosition() const {
  float max = MaxOffset();
  // The offset can lie outside the limits during a stretch, hence the clamp.
  return max > 0 ? std::clamp(offset_ / max, 0.f, 1.f) : 0.f;
}

void ScrollList::SetScrollPosition(float position) {
  if (std::isnan(position)) return;
  SetScrollOffset(std::clamp(position, 0.f, 1.f) * MaxOffset());
}

void ScrollList::SetScrollOffset(float offset) {
  if (std::isnan(offset)) return;
  offset_ = std::clamp(offset, 0.f, MaxOffset());
  velocity_ = 0;
  // Keeps a jump made during a drag from counting as finger speed in the next Update.
  last_frame_offset_ = offset_;
  Apply();
}

void ScrollList::ScrollToShow(const Object& child) {
  float view = ViewHeight();
  float max = MaxOffset();  // lays the content out first
  float top = child.layout.offset_min.y, bottom = child.layout.offset_max.y;
  float offset = offset_;
  // With a view of 300 at offset 100, a child at 380..440 ends 40 below the view, so the offset
  // becomes 140. A child already in view changes nothing.
  if (top < offset) offset = top;
  else if (bottom > offset + view) offset = bottom - view;
  offset_ = std::clamp(offset, 0.f, max);
  velocity_ = 0;
  Apply();
}

void ScrollList::Apply() {
  if (Object* c = content()) c->position.y = -offset_;
}

void ScrollList::OnPointerDown(const PointerEvent& e) {
  // The first pointer owns the drag; others are ignored until it ends.
  if (dragging_) return;
  dragging_ = true;
  drag_pointer_ = e.pointer;
  drag_start_offset_ = offset_;
  drag_start_y_ = e.position.y;
  velocity_ = 0;  // a finger on a gliding list holds it
  last_frame_offset_ = offset_;
  last_move_time_ = Time::RealTimeSinceStart();
}

void ScrollList::OnPointerMove(const PointerEvent& e) {
  if (!dragging_ || e.pointer != drag_pointer_) return;
  // Measured from the start of the drag, not from the last move, so the stretch is never applied
  // to an already stretched offset. From offset 100, a finger going from y 400 to 350 gives 150.
  float raw = drag_start_offset_ - (e.position.y - drag_start_y_);
  float max = MaxOffset();
  if (!elastic) offset_ = std::clamp(raw, 0.f, max);
  else if (raw < 0) offset_ = -Stretch(-raw, ViewHeight());
  else if (raw > max) offset_ = max + Stretch(raw - max, ViewHeight());
  else offset_ = raw;
  last_move_time_ = Time::RealTimeSinceStart();
  activity_ = 1;
  Apply();
}

void ScrollList::EndDrag() {
  dragging_ = false;
  drag_pointer_ = -1;
  // velocity_ changes only in Update, so a finger that stopped just before lifting can still have
  // speed left over; the rest time catches that.
  if (!inertia || Time::RealTimeSinceStart() - last_move_time_ > kStillBeforeRelease) velocity_ = 0;
  velocity_ = std::clamp(velocity_, -kMaxSpeed, kMaxSpeed);
}

void ScrollList::OnPointerUp(const PointerEvent& e) {
  if (dragging_ && e.pointer == drag_pointer_) EndDrag();
}

void ScrollList::OnPointerCancel(const PointerEvent& e) {
  if (dragging_ && e.pointer == drag_pointer_) {
    EndDrag();
    velocity_ = 0;
  }
}

bool ScrollList::OnWheel(const PointerEvent&, float delta) {
  float max = MaxOffset();
  // False tells the caller that the wheel was not used here, because the content fits or the delta
  // is unusable.
  if (max <= 0 || delta == 0 || std::isnan(delta)) return false;
  offset_ = std::clamp(offset_ - delta * wheel_step, 0.f, max);
  velocity_ = 0;
  activity_ = 1;
  Apply();
  return true;
}

void ScrollList::Update() {
  float dt = static_cast<float>(Time::UnscaledDeltaTime());
  float max = MaxOffset();
  if (dragging_) {
    // The finger's speed, smoothed over a few frames, for the glide after the release.
    if (dt > 0) velocity_ = 0.5f * velocity_ + 0.5f * (offset_ - last_frame_offset_) / dt;
  } else if (offset_ < 0 || offset_ > max) {
    float target = std::clamp(offset_, 0.f, max);
    // Covers a share of the remaining way that depends on elapsed time, about 21% in a frame of
    // 1/60 s. The snap below finishes the approach, which would otherwise keep IsMoving() true for
    // long.
    offset_ += (target - offset_) * (1 - std::exp(-dt * 14));
    if (std::abs(target - offset_) < 0.5f) offset_ = target;
    velocity_ = 0;
  } else if (velocity_ != 0) {
    offset_ += velocity_ * dt;
    // The power makes the slowing independent of the frame rate: at 0.135, a speed of 1000 falls
    // to about 367 after half a second.
    velocity_ *= std::pow(deceleration, dt);
    if (offset_ < 0 || offset_ > max) {
      offset_ = std::clamp(offset_, 0.f, max);
      velocity_ = 0;
    }
    if (std::abs(velocity_) < kStopSpeed) velocity_ = 0;
  }
  // Taken after all movement, so the next frame's difference holds only what happened between two
  // updates.
  last_frame_offset_ = offset_;
  if (IsMoving()) activity_ = 1;
  else activity_ = std::max(0.f, activity_ - dt / 0.8f);
  Apply();
}

void ScrollList::OnDisable() {
  dragging_ = false;
  drag_pointer_ = -1;
  velocity_ = 0;
}

void ScrollList::DrawScrollbar(Canvas& canvas, const Rect& rect) {
  if (!show_scrollbar) return;
  float content = ContentHeight(), view = ViewHeight();
  // Past this test both view and max are above zero, which the divisions below rely on.
  if (content <= view || view <= 0) return;
  float k = rect.h / view;  // canvas units per local unit
  // The bar is to the view as the view is to the content: a view of 300 over 1200 gives 75, and
  // never less than 28 before scaling.
  float bar = std::max(28.f, view * view / content) * k;
  float max = content - view;
  // Past an end, the bar shortens as the content stretches.
  float over = offset_ < 0 ? -offset_ : offset_ > max ? offset_ - max : 0;
  bar = std::max(12.f, bar - over * k);
  float t = std::clamp(offset_ / max, 0.f, 1.f);
  Rect r{rect.x + rect.w - 4, rect.y + 3 + (rect.h - 6 - bar) * t, 3, bar};
  canvas.FillRoundedRect(r, 1.5f, style::WithAlpha(scrollbar_color, 0.25f + 0.45f * activity_));
}

}  // namespace engine
