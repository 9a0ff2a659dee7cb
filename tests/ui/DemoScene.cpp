#include "DemoScene.hpp"

#include <string>
#include <vector>

#include "engine/ui/Widgets.hpp"

namespace uitest {

using namespace engine;

namespace {

Layout Box(float x, float y, float w, float h) { return Layout::At({0, 0}, {x, y}, {w, h}, {0, 0}); }

Panel& Card(Object& root, const char* name, const char* title, const Layout& layout) {
  auto& card = AddPanel(root, name, layout, style::kSurface, true);
  card.corner_radius = style::kRadiusLarge;
  card.border_width = 1;
  card.border_color = style::WithAlpha(style::kBorder, 0.6f);
  auto& heading = AddText(card.object(), "Title", title, Box(18, 12, 300, 26), style::kFontLarge);
  heading.bold = true;
  heading.h_align = HAlign::Left;
  return card;
}

void SliderRow(Object& card, const char* name, const char* label, float y, float min, float max,
               float value) {
  auto& l = AddText(card, std::string(name) + "Label", label, Box(18, y, 200, 24), style::kFontBody,
                    style::kTextSecondary);
  l.h_align = HAlign::Left;
  auto& v = AddText(card, std::string(name) + "Text", std::to_string(static_cast<int>(value)) + "%",
                    Layout::At({1, 0}, {-18, y}, {80, 24}, {1, 0}));
  v.h_align = HAlign::Right;
  v.bold = true;
  auto& s = AddSlider(card, name, Layout::At({0, 0}, {10, y + 26}, {0, 32}, {0, 0}), min, max, value, true);
  s.object().layout.anchor_max.x = 1;
  s.object().layout.offset_max.x = -10;
  Text* text = &v;
  s.onValueChanged = [text](float f) { text->SetText(std::to_string(static_cast<int>(f)) + "%"); };
}

}  // namespace

void BuildDemoScene(Object& root) {
  auto& bg = AddPanel(root, "Background", Layout::Fill(), Color::Rgb(0x1a2133));
  bg.color_bottom = Color::Rgb(0x0b0e15);
  bg.corner_radius = 0;
  bg.raycast_target = false;

  auto& title = AddText(root, "AppName", "Melodaria", Box(24, 16, 240, 40), style::kFontTitle);
  title.bold = true;
  title.h_align = HAlign::Left;
  auto& lyric = AddText(root, "SongText",
                        "<b>Twinkle</b>, twinkle, <color=#ffd54a>little star</color> <size=14><i>(C major)</i></size>",
                        Layout::At({1, 0}, {-24, 16}, {480, 40}, {1, 0}), style::kFontLarge);
  lyric.rich = true;
  lyric.h_align = HAlign::Right;

  // Playback settings.
  auto& left = Card(root, "Settings", "Playback", Box(20, 70, 370, 344));
  Object& l = left.object();
  SliderRow(l, "Speed", "Speed", 48, 10, 200, 100);
  SliderRow(l, "Resize", "Key size", 110, 50, 150, 75);
  AddToggle(l, "RightHand", "Right hand", Box(18, 178, 165, 36), true);
  AddToggle(l, "LeftHand", "Left hand", Box(188, 178, 165, 36), false);
  AddToggle(l, "Lyrics", "Lyrics", Box(18, 220, 165, 36), true, nullptr, ToggleLook::Checkbox);
  auto& metronome = AddToggle(l, "Tick", "Tick", Box(188, 220, 165, 36), false, nullptr, ToggleLook::Checkbox);
  metronome.interactable = false;
  auto& labels = AddText(l, "LabelsTitle", "Key labels", Box(18, 264, 200, 22), style::kFontBody,
                         style::kTextSecondary);
  labels.h_align = HAlign::Left;
  auto& group = l.AddChild("Captions").AddComponent<ToggleGroup>();
  const char* names[] = {"C D E", "Do Re Mi", "None"};
  const float xs[] = {18, 120, 248}, ws[] = {96, 124, 100};
  for (int i = 0; i < 3; ++i)
    AddToggle(l, "Caption" + std::to_string(i + 1), names[i], Box(xs[i], 294, ws[i], 32), i == 1, &group);

  // Song list.
  auto& right = Card(root, "Songs", "Songs", Box(410, 70, 370, 344));
  Object& r = right.object();
  auto& search = AddInputField(r, "Search", Box(150, 10, 202, 40), "Search songs\xE2\x80\xA6");
  (void)search;
  auto& language = AddDropdown(r, "Language", Box(18, 58, 334, 44),
                               {"English", "Deutsch", "\xED\x95\x9C\xEA\xB5\xAD\xEC\x96\xB4", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E"}, 0);
  (void)language;
  auto& list = AddScrollList(r, "List", Box(18, 112, 344, 222), 6);
  Object& content = *list.object().FindChild("Content");
  content.GetComponent<VerticalLayout>()->padding = {0, 0, 10, 0};  // a lane for the scroll bar
  struct Song {
    const char* title;
    const char* artist;
    std::uint32_t color;
  };
  const Song songs[] = {
      {"Arirang (\xEC\x95\x84\xEB\xA6\xAC\xEB\x9E\x91)", "Korean folk song", 0xff7a59},
      {"\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89\xE3\x81\x95\xE3\x81\x8F\xE3\x82\x89", "Japanese traditional", 0xf06292},
      {"\xE0\xA4\xB5\xE0\xA4\xA8\xE0\xA5\x8D\xE0\xA4\xA6\xE0\xA5\x87 \xE0\xA4\xAE\xE0\xA4\xBE\xE0\xA4\xA4\xE0\xA4\xB0\xE0\xA4\xAE\xE0\xA5\x8D", "Indian song", 0xffb74d},
      {"Twinkle, Twinkle, Little Star", "Children's song", 0x4fc3f7},
      {"Ode to Joy", "Classical", 0x81c784},
      {"Greensleeves", "English traditional", 0xba68c8},
  };
  for (const Song& s : songs) {
    auto& row = AddButton(content, s.title, "", Box(0, 0, 0, 56), {}, ButtonLook::Secondary);
    auto& art = AddImage(row.object(), "Art", "", Box(8, 8, 40, 40));
    art.fill = Color::Rgb(s.color);
    art.corner_radius = 9;
    auto& t = AddText(row.object(), "Title", s.title, Box(60, 7, 250, 24), 17);
    t.h_align = HAlign::Left;
    t.bold = true;
    t.wrap = false;
    t.ellipsis = true;
    auto& a = AddText(row.object(), "Artist", s.artist, Box(60, 30, 250, 20), style::kFontSmall,
                      style::kTextSecondary);
    a.h_align = HAlign::Left;
    auto& star = AddText(row.object(), "Favorite", "\xE2\x98\x85", Layout::At({1, 0.5f}, {-22, 0}, {24, 24}),
                         20, Color::Rgb(0xffd54a));
    (void)star;
  }

  // Actions.
  AddButton(root, "Play", "Play", Box(20, 424, 150, 44));
  AddButton(root, "Playlist", "Playlist", Box(180, 424, 150, 44), {}, ButtonLook::Secondary);
  AddButton(root, "Record", "Record", Box(340, 424, 150, 44)).interactable = false;
  AddButton(root, "Quit", "Quit", Layout::At({1, 0}, {-20, 424}, {120, 44}, {1, 0}), {}, ButtonLook::Ghost);
}

}  // namespace uitest
