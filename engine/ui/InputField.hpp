#pragma once
// A one-line text input. A tap takes the keyboard focus (and asks the platform for text input,
// which opens an on-screen keyboard where there is one); typed text is appended, Backspace
// removes the last character, Return or a tap elsewhere ends the edit.
#include <functional>
#include <string>
#include <string_view>

#include "engine/ui/Selectable.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

class InputField : public Selectable {
 public:
  InputField() = default;
  explicit InputField(std::string placeholder) : placeholder(std::move(placeholder)) {}

  const std::string& text() const { return text_; }
  // Sets the text (kept to character_limit, line breaks and ill-formed bytes dropped) and
  // reports a real change.
  void SetText(std::string text);
  void SetTextWithoutNotify(std::string text);

  std::string placeholder;
  int character_limit = 0;  // in characters (code points); 0: no limit
  float font_size = style::kFontBody;
  Color text_color = style::kText;
  Color placeholder_color = style::kTextSecondary;

  std::function<void(const std::string&)> onValueChanged;
  std::function<void(const std::string&)> onEndEdit;

  bool IsEditing() const { return editing_; }
  // Takes the focus and starts editing, as a tap does.
  void BeginEdit();
  // Ends editing (reports onEndEdit) and gives the focus back.
  void EndEdit();

  void OnTap(const PointerEvent& e) override;
  void OnTextInput(std::string_view text) override;
  void OnFocusKey(std::string_view key) override;
  void OnFocusLost() override;
  void OnDisable() override;
  void Draw(Canvas& canvas, const Rect& rect) override;

 private:
  std::string Clean(std::string_view text) const;
  void Change(std::string text, bool notify);
  void StartEditing();
  void StopEditing();

  std::string text_;
  bool editing_ = false;
  double edit_started_ = 0;
};

}  // namespace engine
