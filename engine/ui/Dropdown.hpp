#pragma once
// A drop-down: shows the chosen option; a tap opens a list of the options over the scene, and
// a tap on one chooses it (a tap beside the list closes it). onValueChanged hears every real
// change of the chosen index, from the list or from code.
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/ui/Selectable.hpp"
#include "engine/ui/Style.hpp"

namespace engine {

class Dropdown : public Selectable {
 public:
  Dropdown() = default;
  explicit Dropdown(std::vector<std::string> options, int value = 0);

  // The options; after changing them, the index is kept within them (without a report).
  std::vector<std::string> options;

  int value() const;
  // Clamps to the options and reports a real change.
  void SetValue(int index);
  void SetValueWithoutNotify(int index);
  const std::string& CaptionText() const;  // the chosen option's text ("" without options)
  std::function<void(int)> onValueChanged;

  void Show();
  void Hide();
  bool IsExpanded() const;

  int visible_rows = 6;
  float row_height = style::kRowHeight;
  float font_size = style::kFontBody;

  void OnTap(const PointerEvent& e) override;
  void OnDisable() override;
  void OnDestroy() override;
  void Draw(Canvas& canvas, const Rect& rect) override;

 private:
  bool Set(int index, bool notify);
  int Clamp(int index) const;

  int value_ = 0;
  std::uint64_t popup_ = 0;
};

}  // namespace engine
