/*
 * Builds each widget the same way: a named child is added to the parent, given its layout and then
 * its component, whose reference is returned. The labels of buttons and toggles go through AddText
 * as children of the widget's own object, so they are laid out inside it.
 */
#include "engine/ui/Widgets.hpp"

namespace engine {

Text& AddText(Object& parent, std::string name, std::string text, const Layout& layout, float size,
              Color color) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  return o.AddComponent<Text>(std::move(text), size, color);
}

Image& AddImage(Object& parent, std::string name, std::string_view picture, const Layout& layout,
                Color tint) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  return o.AddComponent<Image>(picture, tint);
}

Panel& AddPanel(Object& parent, std::string name, const Layout& layout, Color color, bool shadow) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  auto& panel = o.AddComponent<Panel>(color);
  panel.shadow = shadow;
  return panel;
}

Button& AddButton(Object& parent, std::string name, std::string label, const Layout& layout,
                  std::function<void()> on_click, ButtonLook look) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  auto& button = o.AddComponent<Button>(std::move(on_click), look);
  // An empty label makes no child at all, so code that looks for "Label" must expect to find none.
  if (!label.empty()) {
    Color color = look == ButtonLook::Primary ? style::kTextOnAccent : style::kText;
    auto& text = AddText(o, "Label", std::move(label), Layout::Fill(10, 2, 10, 2), style::kFontBody, color);
    text.bold = look == ButtonLook::Primary;
    // One line only: a label too long for the button ends in "…" instead of wrapping.
    text.wrap = false;
    text.ellipsis = true;
  }
  return button;
}

Slider& AddSlider(Object& parent, std::string name, const Layout& layout, float min, float max,
                  float value, bool whole_numbers) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  return o.AddComponent<Slider>(min, max, value, whole_numbers);
}

Toggle& AddToggle(Object& parent, std::string name, std::string label, const Layout& layout, bool on,
                  ToggleGroup* group, ToggleLook look) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  // The constructor joins the group at once, so adding a second toggle with on set turns off the
  // one already on there.
  auto& toggle = o.AddComponent<Toggle>(on, group);
  // The look must be set before IndicatorSize() is read below, since the indent depends on it.
  toggle.look = look;
  if (!label.empty()) {
    // A switch gives 46 + 12 = 58, a check box or radio button 24 + 12 = 36, and ToggleLook::None
    // just the 12.
    float indent = toggle.IndicatorSize().x + 12;
    auto& text = AddText(o, "Label", std::move(label), Layout::Fill(indent, 0, 0, 0));
    text.h_align = HAlign::Left;
    text.wrap = false;
    text.ellipsis = true;
  }
  return toggle;
}

Dropdown& AddDropdown(Object& parent, std::string name, const Layout& layout,
                      std::vector<std::string> options, int value) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  return o.AddComponent<Dropdown>(std::move(options), value);
}

InputField& AddInputField(Object& parent, std::string name, const Layout& layout, std::string placeholder) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  return o.AddComponent<InputField>(std::move(placeholder));
}

ScrollList& AddScrollList(Object& parent, std::string name, const Layout& layout, float spacing) {
  Object& o = parent.AddChild(std::move(name));
  o.layout = layout;
  Object& content = o.AddChild("Content");
  // Both anchors have y 0, so the content spans the list's width but takes no height from it.
  content.layout.anchor_min = {0, 0};
  content.layout.anchor_max = {1, 0};
  content.AddComponent<VerticalLayout>(spacing);
  return o.AddComponent<ScrollList>();
}

}  // namespace engine
