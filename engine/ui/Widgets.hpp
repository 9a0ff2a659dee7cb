#pragma once
// Short ways to build the common widgets with the default look, for scene builders:
//   AddButton(panel, "Play", "Play", Layout::At({0.5f, 1}, {0, -40}, {160, 44}), [] { ... });
// Each returns the widget; its object is widget.object().
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Object.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Dropdown.hpp"
#include "engine/ui/Image.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Panel.hpp"
#include "engine/ui/ScrollList.hpp"
#include "engine/ui/Slider.hpp"
#include "engine/ui/Style.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/Toggle.hpp"

namespace engine {

Text& AddText(Object& parent, std::string name, std::string text, const Layout& layout,
              float size = style::kFontBody, Color color = style::kText);
Image& AddImage(Object& parent, std::string name, std::string_view picture, const Layout& layout,
                Color tint = {});
Panel& AddPanel(Object& parent, std::string name, const Layout& layout, Color color = style::kSurface,
                bool shadow = false);
// The label is a child "Label".
Button& AddButton(Object& parent, std::string name, std::string label, const Layout& layout,
                  std::function<void()> on_click = {}, ButtonLook look = ButtonLook::Primary);
Slider& AddSlider(Object& parent, std::string name, const Layout& layout, float min, float max,
                  float value, bool whole_numbers = false);
// The label is a child "Label" to the right of the switch, check box or radio button.
Toggle& AddToggle(Object& parent, std::string name, std::string label, const Layout& layout,
                  bool on = false, ToggleGroup* group = nullptr, ToggleLook look = ToggleLook::Auto);
Dropdown& AddDropdown(Object& parent, std::string name, const Layout& layout,
                      std::vector<std::string> options, int value = 0);
InputField& AddInputField(Object& parent, std::string name, const Layout& layout,
                          std::string placeholder = "");
// The list's content (its child "Content") takes the rows: content.AddChild(...).
ScrollList& AddScrollList(Object& parent, std::string name, const Layout& layout,
                          float spacing = style::kSpacing);

}  // namespace engine
