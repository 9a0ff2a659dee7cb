/*
 * Keeps one line of UTF-8 text, edits it at its end and draws it with a caret. Text set by code or
 * typed passes through Clean and then Change, the one place that stores and reports it.
 * StartEditing and StopEditing do nothing when repeated, thanks to editing_. An edit normally ends
 * through the world's focus, whose loss leads to StopEditing. Draw times the blink from
 * edit_started_.
 */
#include "engine/ui/InputField.hpp"

#include <SDL.h>

#include <cmath>

#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"
#include "engine/render/Canvas.hpp"
#include "engine/render/Utf8.hpp"
#include "engine/ui/Text.hpp"

namespace engine {

namespace {
constexpr double kBlink = 0.53;  // seconds the caret shows, then hides
constexpr float kInset = 14;

// Spaces that the text layout would drop at the line's end keep their room here.
std::string Visible(std::string_view text) {
  // Each space becomes a two-byte no-break space for drawing and measuring only; text_ keeps its
  // plain spaces.
  std::string out;
  for (char c : text) {
    if (c == ' ') out += "\xC2\xA0";
    else out += c;
  }
  return out;
}
}  // namespace

std::string InputField::Clean(std::string_view text) const {
  std::string clean = utf8::Sanitize(text);
  std::string out;
  out.reserve(clean.size());
  // Each break or tab turns into one space; other control characters vanish. The cast matters
  // where char is signed: without it the bytes of multi-byte characters would be negative and fail
  // the test against 0x20.
  for (char c : clean) {
    if (c == '\n' || c == '\r' || c == '\t') out += ' ';
    else if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  // Cutting comes last, so dropped characters use up none of the limit.
  if (character_limit > 0) out = std::string(utf8::Prefix(out, static_cast<size_t>(character_limit)));
  return out;
}

void InputField::Change(std::string text, bool notify) {
  if (text == text_) return;
  text_ = std::move(text);
  if (notify && onValueChanged) {
    // A copy runs, so the handler may replace onValueChanged without destroying the function being
    // executed.
    auto handler = onValueChanged;
    handler(text_);
  }
}

void InputField::SetText(std::string text) { Change(Clean(text), true); }
void InputField::SetTextWithoutNotify(std::string text) { Change(Clean(text), false); }

void InputField::StartEditing() {
  if (editing_) return;
  editing_ = true;
  edit_started_ = Time::RealTimeSinceStart();
  if (SDL_WasInit(SDL_INIT_VIDEO)) {
    Rect r = object().WorldRect();
    SDL_Rect area{static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
    SDL_SetTextInputRect(&area);
    SDL_StartTextInput();
  }
}

void InputField::StopEditing() {
  if (!editing_) return;
  // Cleared before the handler runs, so an EndEdit from inside it does not report a second time.
  editing_ = false;
  if (SDL_WasInit(SDL_INIT_VIDEO)) SDL_StopTextInput();
  if (onEndEdit) {
    auto handler = onEndEdit;
    handler(text_);
  }
}

void InputField::BeginEdit() {
  if (!IsInteractable()) return;
  world().SetFocus(this);
  StartEditing();
}

void InputField::EndEdit() {
  if (world().Focus() == this) world().SetFocus(nullptr);  // OnFocusLost stops the edit
  else StopEditing();
}

void InputField::OnTap(const PointerEvent&) { BeginEdit(); }

void InputField::OnTextInput(std::string_view text) {
  if (!IsInteractable()) return;
  StartEditing();  // the focus may have been given without a tap (scripts)
  std::string added = Clean(text);
  if (added.empty()) return;
  if (character_limit > 0) {
    size_t have = utf8::Count(text_);
    // The comparison keeps the unsigned subtraction from wrapping when the limit was lowered below
    // the present length. With a limit of 10 and 8 characters held, 5 typed ones are cut to 2.
    size_t room = have >= static_cast<size_t>(character_limit) ? 0 : static_cast<size_t>(character_limit) - have;
    added = std::string(utf8::Prefix(added, room));
  }
  Change(text_ + added, true);
  edit_started_ = Time::RealTimeSinceStart();  // the caret shows at once after typing
}

void InputField::OnFocusKey(std::string_view key) {
  if (key == "Backspace") {
    if (!text_.empty()) Change(text_.substr(0, utf8::WithoutLast(text_)), true);
    edit_started_ = Time::RealTimeSinceStart();
  } else if (key == "Return" || key == "Keypad Enter" || key == "Enter" || key == "Escape") {
    EndEdit();
  }
}

void InputField::OnFocusLost() { StopEditing(); }

void InputField::OnDisable() {
  Selectable::OnDisable();
  // A field disabled in mid-edit gives up the focus if it has it, and reports onEndEdit.
  if (editing_) EndEdit();
}

void InputField::Draw(Canvas& canvas, const Rect& rect) {
  float alpha = IsInteractable() ? 1.f : style::kDisabledAlpha;
  bool focused = editing_ && world().Focus() == this;
  Color fill = focused ? style::Shade(style::kSurfaceRaised, 0.85f) : style::kSurfaceRaised;
  canvas.FillRoundedRect(rect, style::kRadius, style::WithAlpha(fill, alpha));
  canvas.StrokeRoundedRect(rect, style::kRadius, focused ? 2.f : 1.f,
                           style::WithAlpha(focused ? style::kAccent : style::kBorder, alpha));
  Vec2 scale = WorldScale(object());
  Rect inner{rect.x + kInset, rect.y, std::max(0.f, rect.w - 2 * kInset), rect.h};
  TextStyle s;
  s.size = font_size;
  s.h_align = HAlign::Left;
  s.v_align = VAlign::Middle;
  s.wrap = false;
  canvas.PushClip({inner.x - 2, rect.y, inner.w + 4, rect.h});
  float text_w = 0;
  if (text_.empty()) {
    s.color = style::WithAlpha(placeholder_color, alpha);
    s.ellipsis = true;
    if (!placeholder.empty()) canvas.DrawText(placeholder, s, inner, scale);
  } else {
    std::string shown = Visible(text_);
    text_w = canvas.MeasureText(shown, s).x * scale.x;
    // A long text scrolls left so its end, where typing goes on, stays in view.
    Rect box = inner;
    // With 200 units of room and 260 of text, the box moves 60 to the left and text_w is later cut
    // to 200 for the caret. Without focus the box stays, so the beginning shows.
    if (focused && text_w > inner.w) box.x -= text_w - inner.w;
    box.w = std::max(inner.w, text_w + 1);
    s.color = style::WithAlpha(text_color, alpha);
    canvas.DrawText(shown, s, box, scale);
    text_w = std::min(text_w, focused ? inner.w : text_w);
  }
  // The caret shows in the first half of each 1.06 s cycle: 1.3 s after the last edit the
  // remainder is 0.24, so it is drawn.
  if (focused && std::fmod(Time::RealTimeSinceStart() - edit_started_, 2 * kBlink) < kBlink) {
    float h = font_size * 1.25f * scale.y;
    canvas.FillRoundedRect({inner.x + text_w + 1, rect.y + (rect.h - h) / 2, style::kCaretWidth, h}, 1,
                           style::kAccent);
  }
  canvas.PopClip();
}

}  // namespace engine
