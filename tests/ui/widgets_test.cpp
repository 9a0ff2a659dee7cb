// Widgets as scenes use them: value reports, groups, pop-up lists, typing and scrolling.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "UiFixture.hpp"
#include "engine/ui/Widgets.hpp"

using namespace engine;
using uitest::UiFixture;

namespace {

// ---- Slider ----------------------------------------------------------------------------

struct SliderCase {
  const char* name;
  float min, max;
  bool whole;
  float start;
  std::vector<float> sets;       // SetValue calls, in order
  std::vector<float> reports;    // what onValueChanged heard
  float final_value;
};

class SliderCodeTest : public ::testing::TestWithParam<SliderCase> {};

TEST_P(SliderCodeTest, ReportsOnlyRealChanges) {
  const SliderCase& c = GetParam();
  World world;
  Object& o = world.SceneRoot().AddChild("Slider");
  auto& slider = o.AddComponent<Slider>(c.min, c.max, c.start, c.whole);
  std::vector<float> heard;
  slider.onValueChanged = [&](float v) { heard.push_back(v); };
  for (float v : c.sets) slider.SetValue(v);
  EXPECT_EQ(heard, c.reports);
  EXPECT_FLOAT_EQ(slider.value(), c.final_value);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SliderCodeTest,
    ::testing::Values(
        SliderCase{"same_value_is_silent", 0, 1, false, 0.5f, {0.5f, 0.5f}, {}, 0.5f},
        SliderCase{"each_change_once", 0, 1, false, 0, {0.25f, 0.25f, 0.75f}, {0.25f, 0.75f}, 0.75f},
        SliderCase{"clamped_to_max", 0, 1, false, 0.5f, {3, 1, 7}, {1}, 1},
        SliderCase{"clamped_to_min", 10, 20, false, 15, {-5, 10}, {10}, 10},
        SliderCase{"past_max_while_at_max_is_silent", 0, 100, false, 100, {150}, {}, 100},
        SliderCase{"whole_numbers_round", 0, 200, true, 100, {87.9f, 88.2f, 88.6f}, {88, 89}, 89},
        SliderCase{"whole_numbers_clamp_then_round", 0, 10, true, 0, {10.4f, 12}, {10}, 10},
        SliderCase{"nan_is_refused", 0, 1, false, 0.5f, {std::nanf("")}, {}, 0.5f}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(SliderRangeTest, ANewRangeKeepsTheValueInsideAndReportsTheMove) {
  World world;
  Object& o = world.SceneRoot().AddChild("Slider");
  auto& slider = o.AddComponent<Slider>(0, 1000, 800, true);
  std::vector<float> heard;
  slider.onValueChanged = [&](float v) { heard.push_back(v); };
  slider.SetMaxValue(500);  // the song got shorter: the position follows
  slider.SetMaxValue(900);  // a longer range leaves the value alone
  slider.SetValueWithoutNotify(100);
  slider.SetRange(300, 200);  // swapped
  EXPECT_EQ(heard, (std::vector<float>{500, 200}));
  EXPECT_FLOAT_EQ(slider.min_value(), 200);
  EXPECT_FLOAT_EQ(slider.max_value(), 300);
}

class SliderDragTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Build([this](Object& root) {
      // Track from x = 111 to 289 (knob radius 11), values 0..10.
      slider = &AddSlider(root, "Slider", Layout::At({0, 0}, {100, 100}, {200, 40}, {0, 0}), 0, 10, 0, true);
      slider->onValueChanged = [this](float v) { heard.push_back(v); };
    });
  }
  Slider* slider = nullptr;
  std::vector<float> heard;
};

TEST_F(SliderDragTest, DraggingTheKnobReportsEachNewWholeValueOnce) {
  world->PointerDown(0, {111, 120});    // on the knob: it is grabbed, nothing changes
  world->PointerMove(0, {113, 121});    // less than half a step
  world->PointerMove(0, {129.5f, 121}); // one step
  world->PointerMove(0, {131, 118});    // still 1
  world->PointerMove(0, {420, 300});    // far beyond the end: 10, and no further
  world->PointerMove(0, {500, 300});
  world->PointerUp(0, {500, 300});
  EXPECT_EQ(heard, (std::vector<float>{1, 10}));
  EXPECT_FLOAT_EQ(slider->value(), 10);
}

TEST_F(SliderDragTest, APressOnTheTrackJumpsThere) {
  Tap({200, 120});
  EXPECT_EQ(heard, (std::vector<float>{5}));
}

TEST_F(SliderDragTest, ADisabledSliderIgnoresThePointer) {
  slider->interactable = false;
  Drag({111, 120}, {289, 120});
  EXPECT_TRUE(heard.empty());
  EXPECT_FLOAT_EQ(slider->value(), 0);
}

// ---- Toggle and group ------------------------------------------------------------------

class ToggleGroupTest : public UiFixture {
 protected:
  void Make(bool allow_switch_off) {
    Build([this, allow_switch_off](Object& root) {
      group = &root.AddChild("Group").AddComponent<ToggleGroup>(allow_switch_off);
      for (int i = 0; i < 3; ++i) {
        auto& t = AddToggle(root, "T" + std::to_string(i), "Option",
                            Layout::At({0, 0}, {20, 20.f + 60 * i}, {200, 44}, {0, 0}), i == 0, group);
        t.onValueChanged = [this, i](bool on) { heard.push_back(std::to_string(i) + (on ? "+" : "-")); };
        toggles.push_back(&t);
      }
    });
  }
  Vec2 Row(int i) const { return {40, 42.f + 60 * i}; }
  std::vector<bool> States() const {
    std::vector<bool> s;
    for (auto* t : toggles) s.push_back(t->isOn());
    return s;
  }
  ToggleGroup* group = nullptr;
  std::vector<Toggle*> toggles;
  std::vector<std::string> heard;
};

TEST_F(ToggleGroupTest, TurningOneOnTurnsTheOthersOff) {
  Make(false);
  Tap(Row(1));
  EXPECT_EQ(States(), (std::vector<bool>{false, true, false}));
  toggles[2]->SetIsOn(true);  // from code, the same rule
  EXPECT_EQ(States(), (std::vector<bool>{false, false, true}));
  EXPECT_EQ(heard, (std::vector<std::string>{"0-", "1+", "1-", "2+"}));
  EXPECT_EQ(group->ActiveToggle(), toggles[2]);
}

TEST_F(ToggleGroupTest, TheOneThatIsOnStaysOnWithoutSwitchOff) {
  Make(false);
  Tap(Row(0));
  toggles[0]->SetIsOn(false);
  toggles[0]->SetIsOn(true);
  EXPECT_EQ(States(), (std::vector<bool>{true, false, false}));
  EXPECT_TRUE(heard.empty());
}

TEST_F(ToggleGroupTest, SwitchOffAllowedLeavesNoneOn) {
  Make(true);
  Tap(Row(0));
  EXPECT_EQ(States(), (std::vector<bool>{false, false, false}));
  EXPECT_EQ(heard, (std::vector<std::string>{"0-"}));
}

TEST_F(ToggleGroupTest, AToggleWithoutGroupFlipsOnEveryTap) {
  Build([this](Object& root) {
    toggles.push_back(&AddToggle(root, "Solo", "Speaker", Layout::At({0, 0}, {0, 0}, {200, 44}, {0, 0}), true));
  });
  toggles[0]->onValueChanged = [this](bool on) { heard.push_back(on ? "+" : "-"); };
  Tap({30, 22});
  Tap({30, 22});
  toggles[0]->SetIsOn(true);
  EXPECT_EQ(heard, (std::vector<std::string>{"-", "+"}));
}

// ---- Dropdown --------------------------------------------------------------------------

class DropdownTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Build([this](Object& root) {
      dropdown = &AddDropdown(root, "Language", Layout::At({0, 0}, {100, 50}, {240, 44}, {0, 0}),
                              {"English", "Deutsch", "日本語"}, 0);
      dropdown->onValueChanged = [this](int v) { heard.push_back(v); };
    });
  }
  Object* List() const { return world->SceneRoot().FindChild("Dropdown List"); }
  Dropdown* dropdown = nullptr;
  std::vector<int> heard;
};

TEST_F(DropdownTest, ATapOpensTheListAndATapOnAnOptionChoosesIt) {
  Tap({200, 72});
  Frames(1);
  ASSERT_NE(List(), nullptr);
  EXPECT_TRUE(dropdown->IsExpanded());
  Object* row = List()->FindPath("List/Scroll/Content/2");
  ASSERT_NE(row, nullptr);
  Tap(row->WorldRect().Center());
  Frames(1);
  EXPECT_EQ(dropdown->value(), 2);
  EXPECT_EQ(dropdown->CaptionText(), "日本語");
  EXPECT_EQ(heard, (std::vector<int>{2}));
  EXPECT_EQ(List(), nullptr);
}

TEST_F(DropdownTest, ATapBesideTheListClosesItWithoutAChange) {
  Tap({200, 72});
  Frames(1);
  Tap({700, 450});
  Frames(1);
  EXPECT_EQ(List(), nullptr);
  EXPECT_EQ(dropdown->value(), 0);
  EXPECT_TRUE(heard.empty());
}

TEST_F(DropdownTest, SetValueClampsAndReportsRealChanges) {
  dropdown->SetValue(1);
  dropdown->SetValue(1);
  dropdown->SetValue(9);   // past the end: the last option
  dropdown->SetValue(-3);  // before the start: the first
  dropdown->SetValueWithoutNotify(1);
  EXPECT_EQ(heard, (std::vector<int>{1, 2, 0}));
  EXPECT_EQ(dropdown->value(), 1);
}

// ---- Input field -----------------------------------------------------------------------

struct TypingCase {
  const char* name;
  int limit;
  std::vector<std::string> steps;  // text to type, or "<BS>" for Backspace
  std::string expected;
};

class InputTypingTest : public UiFixture, public ::testing::WithParamInterface<TypingCase> {};

TEST_P(InputTypingTest, TypesAndErasesWholeCharacters) {
  const TypingCase& c = GetParam();
  InputField* field = nullptr;
  Build([&](Object& root) {
    field = &AddInputField(root, "Search", Layout::At({0, 0}, {10, 10}, {300, 44}, {0, 0}), "Search");
    field->character_limit = c.limit;
  });
  std::vector<std::string> changes;
  field->onValueChanged = [&](const std::string& t) { changes.push_back(t); };
  Tap({100, 30});
  ASSERT_EQ(world->Focus(), field);
  for (const auto& step : c.steps) {
    if (step == "<BS>") world->KeyPressed("Backspace");
    else world->TextInput(step);
  }
  EXPECT_EQ(field->text(), c.expected);
  if (!changes.empty()) {
    EXPECT_EQ(changes.back(), c.expected);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InputTypingTest,
    ::testing::Values(
        TypingCase{"ascii", 0, {"ab", "c", "<BS>"}, "ab"},
        TypingCase{"two_byte", 0, {"caf\xC3\xA9", "<BS>", "<BS>"}, "ca"},
        TypingCase{"three_byte_cjk", 0, {"日本語", "<BS>"}, "日本"},
        TypingCase{"four_byte", 0, {"a\xF0\x9F\x8E\xB9", "<BS>"}, "a"},
        TypingCase{"devanagari", 0, {"\xE0\xA4\xA8\xE0\xA4\xAE", "<BS>"}, "\xE0\xA4\xA8"},
        TypingCase{"backspace_on_empty", 0, {"<BS>", "x"}, "x"},
        TypingCase{"limit_counts_characters", 3, {"日本", "語です"}, "日本語"},
        TypingCase{"bad_bytes_and_breaks", 0, {"a\xFF", "b\nc"}, "a\xEF\xBF\xBD" "b c"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(UiFixture, ReturnEndsTheEditAndReportsTheText) {
  InputField* field = nullptr;
  Build([&](Object& root) {
    field = &AddInputField(root, "Title", Layout::At({0, 0}, {10, 10}, {300, 44}, {0, 0}));
  });
  std::vector<std::string> ended;
  field->onEndEdit = [&](const std::string& t) { ended.push_back(t); };
  world->SetFocus(field);  // as a script does, without a tap
  world->TextInput("Arirang");
  EXPECT_TRUE(field->IsEditing());
  world->KeyPressed("Return");
  EXPECT_FALSE(field->IsEditing());
  EXPECT_EQ(world->Focus(), nullptr);
  EXPECT_EQ(ended, (std::vector<std::string>{"Arirang"}));
}

// ---- Button and scroll list ------------------------------------------------------------

class ScrollListTest : public UiFixture {
 protected:
  void SetUp() override {
    UiFixture::SetUp();
    Build([this](Object& root) {
      list = &AddScrollList(root, "List", Layout::At({0, 0}, {0, 0}, {300, 200}, {0, 0}), 0);
      Object& content = *list->object().FindChild("Content");
      for (int i = 0; i < 10; ++i) {  // 10 rows of 50: 300 units to scroll
        auto& b = AddButton(content, "Row" + std::to_string(i), "Song", Layout::At({0, 0}, {0, 0}, {300, 50}, {0, 0}),
                            [this, i] { clicked.push_back(i); }, ButtonLook::Secondary);
        (void)b;
      }
    });
  }
  ScrollList* list = nullptr;
  std::vector<int> clicked;
};

TEST_F(ScrollListTest, TheLayoutStacksTheRows) {
  Object* row3 = list->object().FindPath("Content/Row3");
  ASSERT_NE(row3, nullptr);
  EXPECT_EQ(row3->WorldRect(), (Rect{0, 150, 300, 50}));
  EXPECT_FLOAT_EQ(list->MaxOffset(), 300);
}

TEST_F(ScrollListTest, ADragOverAButtonScrollsInsteadOfClicking) {
  Drag({150, 180}, {150, 80}, 8, 10);  // the finger rests before it lifts: no glide
  Frames(1);
  EXPECT_TRUE(clicked.empty());
  EXPECT_NEAR(list->ScrollOffset(), 100, 0.5f);
  Tap({150, 25});  // now row 2 sits at the top
  EXPECT_EQ(clicked, (std::vector<int>{2}));
}

TEST_F(ScrollListTest, AFlickGlidesOnAndStopsAtTheEnd) {
  Drag({150, 190}, {150, 70}, 4);
  float released = list->ScrollOffset();
  Frames(10);
  EXPECT_GT(list->ScrollOffset(), released + 20);
  Frames(300);
  EXPECT_GE(list->ScrollOffset(), 0);
  EXPECT_LE(list->ScrollOffset(), list->MaxOffset());
  EXPECT_FALSE(list->IsMoving());
}

TEST_F(ScrollListTest, PastTheEndItSpringsBackToTheEdge) {
  Drag({150, 20}, {150, 190});  // pulls down from the top
  EXPECT_LT(list->ScrollOffset(), 0);
  Frames(60);
  EXPECT_FLOAT_EQ(list->ScrollOffset(), 0);
}

TEST_F(ScrollListTest, WheelAndPositionStayWithinTheEnds) {
  world->PointerMove(0, {150, 100});  // the mouse over the list
  world->Wheel(-1);
  EXPECT_FLOAT_EQ(list->ScrollOffset(), list->wheel_step);
  world->Wheel(-100);
  EXPECT_FLOAT_EQ(list->ScrollPosition(), 1);
  list->SetScrollPosition(0.5f);
  EXPECT_FLOAT_EQ(list->ScrollOffset(), 150);
  list->SetScrollPosition(-2);
  EXPECT_FLOAT_EQ(list->ScrollOffset(), 0);
}

TEST_F(UiFixture, ClickFromCodeFollowsTheInteractableFlag) {
  Button* button = nullptr;
  int clicks = 0;
  Build([&](Object& root) {
    button = &AddButton(root, "Play", "Play", Layout::At({0, 0}, {0, 0}, {100, 44}, {0, 0}), [&] { ++clicks; });
  });
  button->Click();
  button->interactable = false;
  button->Click();
  Tap({50, 22});
  EXPECT_EQ(clicks, 1);
}

}  // namespace
