/*
 * Keeps a chosen index into a list of options and shows them in a popup built on demand. Show
 * places a full-size blocker under the top object of the tree, with the scrolling list inside it.
 * The blocker and the rows hold the dropdown's object id, and the dropdown holds the popup's id;
 * each side looks the other up when needed, so either may already be gone. A tapped row closes the
 * popup and then sets the value, and all value changes pass through Set.
 */
#include "engine/ui/Dropdown.hpp"

#include <algorithm>

#include "engine/core/World.hpp"
#include "engine/render/Canvas.hpp"
#include "engine/ui/Panel.hpp"
#include "engine/ui/ScrollList.hpp"
#include "engine/ui/Text.hpp"

namespace engine {

namespace {

// Covers the scene under an open list: a tap beside the list closes it.
class DropdownBlocker : public Component {
 public:
  std::uint64_t dropdown = 0;
  bool HandlesPointer() const override { return true; }
  bool IsRaycastTarget() const override { return true; }
  void OnTap(const PointerEvent&) override {
    if (Object* o = world().ById(dropdown))
      if (auto* d = o->GetComponent<Dropdown>()) {
        d->Hide();
        return;
      }
    // Reached when the dropdown no longer exists; the blocker then removes itself, or it would go
    // on catching taps.
    object().Destroy();
  }
  void Draw(Canvas& canvas, const Rect& rect) override {
    canvas.FillRect(rect, style::WithAlpha(style::kBackground, 0.25f));
  }
};

// One option of the open list.
class DropdownItem : public Selectable {
 public:
  std::uint64_t dropdown = 0;
  int index = 0;
  bool chosen = false;
  void OnTap(const PointerEvent&) override {
    Object* o = world().ById(dropdown);
    auto* d = o ? o->GetComponent<Dropdown>() : nullptr;
    if (!d) return;
    // Closed before the value changes, so a handler that calls Show() on this dropdown opens a
    // fresh list instead of finding the old one expanded.
    d->Hide();
    d->SetValue(index);
  }
  void Draw(Canvas& canvas, const Rect& rect) override {
    float p = PressAmount();
    Rect r{rect.x + 4, rect.y, rect.w - 8, rect.h};
    if (chosen) canvas.FillRoundedRect(r, style::kRadiusSmall, style::kAccentSoft);
    if (p > 0) canvas.FillRoundedRect(r, style::kRadiusSmall, style::WithAlpha(style::kKnob, 0.10f * p));
    if (chosen) {
      // A check mark at the right.
      float cx = r.x + r.w - 22, cy = r.y + r.h / 2;
      canvas.DrawLine({cx - 6, cy}, {cx - 2, cy + 4}, 2.4f, style::kAccent);
      canvas.DrawLine({cx - 2, cy + 4}, {cx + 6, cy - 5}, 2.4f, style::kAccent);
    }
  }
};

}  // namespace

Dropdown::Dropdown(std::vector<std::string> opts, int value) : options(std::move(opts)) {
  // Clamped after options is filled, since Clamp reads its size.
  value_ = Clamp(value);
}

int Dropdown::Clamp(int index) const {
  // Without options the upper bound would be -1, below the lower one, which std::clamp does not
  // allow.
  if (options.empty()) return 0;
  return std::clamp(index, 0, static_cast<int>(options.size()) - 1);
}

// Clamped on reading, because options is public and may have shrunk since value_ was stored: a
// stored 5 with three options reads as 2.
int Dropdown::value() const { return Clamp(value_); }

bool Dropdown::Set(int index, bool notify) {
  int v = Clamp(index);
  // The old value is the clamped one, so an index that merely fell back into range is not reported
  // as a change.
  int old = value();
  value_ = v;
  if (v == old) return false;
  if (notify && onValueChanged) {
    // A copy, so the handler may replace onValueChanged while it runs.
    auto handler = onValueChanged;
    handler(v);
  }
  return true;
}

void Dropdown::SetValue(int index) { Set(index, true); }
void Dropdown::SetValueWithoutNotify(int index) { Set(index, false); }

const std::string& Dropdown::CaptionText() const {
  // Static, because the method returns a reference that must outlive the call.
  static const std::string empty;
  return options.empty() ? empty : options[static_cast<size_t>(value())];
}

bool Dropdown::IsExpanded() const { return popup_ && world().ById(popup_); }

void Dropdown::OnTap(const PointerEvent&) {
  if (!IsInteractable()) return;
  if (IsExpanded()) Hide();
  else Show();
}

void Dropdown::Show() {
  if (IsExpanded() || options.empty() || !IsActiveAndEnabled()) return;
  // The list goes on top of everything in this object's tree.
  Object* root = &object();
  while (root->parent() && root->parent()->parent()) root = root->parent();
  Object* tree = root->parent() ? root->parent() : root;
  Rect at = object().WorldRect();
  Vec2 canvas = world().CanvasSize();
  std::uint64_t self = object().id();
  int rows = std::clamp(visible_rows, 1, static_cast<int>(options.size()));
  constexpr float kPad = 6;
  float h = static_cast<float>(rows) * row_height + 2 * kPad;
  float w = std::max(at.w, 120.f);
  // Room on either side of the box, less a margin of 8 to the canvas edge.
  float below = canvas.y - (at.y + at.h) - 8, above = at.y - 8;
  float y = at.y + at.h + 4;
  // Opens upwards only if the list does not fit below and there is more room above. With a canvas
  // 480 high, a box at y 300 that is 40 high and a list of 252, below is 132 and above 292, so the
  // list goes to y 44.
  if (h > below && above > below) {
    h = std::min(h, above);
    y = at.y - 4 - h;
  } else {
    // Below, the list shrinks to the room left but keeps at least one row and its padding.
    h = std::min(h, std::max(below, row_height + 2 * kPad));
  }
  // Keeps 8 units free at both sides: on a canvas 800 wide, a list 200 wide at x 700 moves to 592.
  // The inner max keeps the bounds in order when the list is wider than the canvas.
  float x = std::clamp(at.x, 8.f, std::max(8.f, canvas.x - w - 8));
  int chosen = value();
  const auto& opts = options;
  float rh = row_height, fs = font_size;

  Object& popup = world().Instantiate(
      [&](Object& blocker) {
        blocker.layout = Layout::Fill();
        blocker.AddComponent<DropdownBlocker>().dropdown = self;
        Object& panel = blocker.AddChild("List");
        panel.layout = Layout::At({0, 0}, {x, y}, {w, h}, {0, 0});
        auto& background = panel.AddComponent<Panel>(style::kSurfaceRaised, style::kRadius);
        background.shadow = true;
        background.border_width = 1;
        Object& view = panel.AddChild("Scroll");
        view.layout = Layout::Fill(0, kPad, 0, kPad);
        view.AddComponent<ScrollList>();
        Object& content = view.AddChild("Content");
        content.layout.anchor_min = {0, 0};
        content.layout.anchor_max = {1, 0};
        content.AddComponent<VerticalLayout>(0.f);
        for (size_t i = 0; i < opts.size(); ++i) {
          // The row is named after its index; the scroll step after Instantiate finds the chosen
          // row by that name.
          Object& row = content.AddChild(std::to_string(i));
          row.layout.offset_max.y = rh;
          row.layout.anchor_max.y = 0;
          auto& item = row.AddComponent<DropdownItem>();
          item.dropdown = self;
          item.index = static_cast<int>(i);
          item.chosen = static_cast<int>(i) == chosen;
          Object& label = row.AddChild("Label");
          label.layout = Layout::Fill(16, 0, 40, 0);
          auto& text = label.AddComponent<Text>(opts[i], fs, style::kText);
          text.h_align = HAlign::Left;
          text.wrap = false;
          text.ellipsis = true;
        }
      },
      *tree, "Dropdown List");
  popup_ = popup.id();
  // Brings the chosen row into view, as it may lie beyond the visible ones.
  if (Object* view = popup.FindPath("List/Scroll"))
    if (auto* list = view->GetComponent<ScrollList>())
      if (Object* row = view->FindPath("Content/" + std::to_string(chosen))) list->ScrollToShow(*row);
}

void Dropdown::Hide() {
  if (!popup_) return;
  // The popup may already have been destroyed by other means; then only the stored id is cleared.
  if (Object* p = world().ById(popup_)) {
    p->SetActive(false);
    p->Destroy();
  }
  popup_ = 0;
}

void Dropdown::OnDisable() {
  Selectable::OnDisable();
  // The popup hangs under the tree's top object, so it would stay on screen when this object is
  // disabled.
  Hide();
}

void Dropdown::OnDestroy() { Hide(); }

void Dropdown::Draw(Canvas& canvas, const Rect& rect) {
  float alpha = IsInteractable() ? 1.f : style::kDisabledAlpha;
  float p = PressAmount();
  bool open = IsExpanded();
  // An open dropdown keeps at least half of the pressed tint, even with no finger on it.
  Color fill = style::Mix(style::kSurfaceRaised, style::kSurfaceHigh, std::max(p, open ? 0.5f : 0.f));
  canvas.FillRoundedRect(rect, style::kRadius, style::WithAlpha(fill, alpha));
  canvas.StrokeRoundedRect(rect, style::kRadius, open ? 2.f : 1.f,
                           style::WithAlpha(open ? style::kAccent : style::kBorder, alpha));
  TextStyle s;
  s.size = font_size;
  s.color = style::WithAlpha(style::kText, alpha);
  s.h_align = HAlign::Left;
  s.v_align = VAlign::Middle;
  s.wrap = false;
  s.ellipsis = true;
  // Leaves 14 units at the left and 36 at the right for the chevron; a box 200 wide gives the
  // caption 150, and longer text ends in an ellipsis.
  Rect caption{rect.x + 14, rect.y, std::max(0.f, rect.w - 14 - 36), rect.h};
  canvas.DrawText(CaptionText(), s, caption, WorldScale(object()));
  // The chevron: down while closed, up while open.
  float cx = rect.x + rect.w - 22, cy = rect.y + rect.h / 2;
  // The sign flips the chevron's vertical offsets around cy.
  float d = open ? -1.f : 1.f;
  Color c = style::WithAlpha(style::kTextSecondary, alpha);
  canvas.DrawLine({cx - 6, cy - 3 * d}, {cx, cy + 3 * d}, 2.2f, c);
  canvas.DrawLine({cx, cy + 3 * d}, {cx + 6, cy - 3 * d}, 2.2f, c);
}

}  // namespace engine
