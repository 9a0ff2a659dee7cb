// Rich-text markup and line layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/render/RichText.hpp"
#include "engine/render/TextRenderer.hpp"

using namespace engine;

namespace {

TextSpan Span(std::string text, bool bold = false, bool italic = false,
              std::optional<Color> color = std::nullopt, std::optional<float> size = std::nullopt) {
  TextSpan s;
  s.text = std::move(text);
  s.bold = bold;
  s.italic = italic;
  s.color = color;
  s.size = size;
  return s;
}

struct MarkupCase {
  const char* name;
  const char* markup;
  std::vector<TextSpan> spans;
};

class RichTextTest : public ::testing::TestWithParam<MarkupCase> {};

TEST_P(RichTextTest, Parses) {
  EXPECT_EQ(ParseRichText(GetParam().markup), GetParam().spans);
}

const Color kRed{255, 0, 0, 255};

INSTANTIATE_TEST_SUITE_P(
    Cases, RichTextTest,
    ::testing::Values(
        MarkupCase{"plain", "just text", {Span("just text")}},
        MarkupCase{"bold", "<b>Arirang</b> arirang", {Span("Arirang", true), Span(" arirang")}},
        MarkupCase{"italic", "<i>dolce</i>", {Span("dolce", false, true)}},
        MarkupCase{"colour", "<color=#ff0000>red</color>.", {Span("red", false, false, kRed), Span(".")}},
        MarkupCase{"colour_with_alpha", "<color=#11223344>x</color>",
                   {Span("x", false, false, Color{0x11, 0x22, 0x33, 0x44})}},
        MarkupCase{"colour_name_and_quotes", "<color=\"red\">x</color>", {Span("x", false, false, kRed)}},
        MarkupCase{"size", "<size=30>big</size>", {Span("big", false, false, std::nullopt, 30.f)}},
        MarkupCase{"nested", "<b>a<i>b</i></b>c", {Span("a", true), Span("b", true, true), Span("c")}},
        MarkupCase{"innermost_colour_wins", "<color=red>a<color=#00ff00>b</color>c</color>",
                   {Span("a", false, false, kRed), Span("b", false, false, Color{0, 255, 0, 255}),
                    Span("c", false, false, kRed)}},
        MarkupCase{"case_of_tags", "<B>x</B>", {Span("x", true)}},
        MarkupCase{"unknown_tag_is_text", "<u>x</u>", {Span("<u>x</u>")}},
        MarkupCase{"unclosed_runs_to_the_end", "<b>open", {Span("open", true)}},
        MarkupCase{"stray_closing_is_text", "a</b>", {Span("a</b>")}},
        MarkupCase{"mismatched_close_is_text", "<b>a</i>b</b>", {Span("a</i>b", true)}},
        MarkupCase{"bad_colour_is_text", "<color=#12>x</color>", {Span("<color=#12>x</color>")}},
        MarkupCase{"bad_size_is_text", "<size=-4>x</size>", {Span("<size=-4>x</size>")}},
        MarkupCase{"lone_angle_brackets", "a < b > c", {Span("a < b > c")}},
        MarkupCase{"unterminated_tag", "x <b", {Span("x <b")}},
        MarkupCase{"empty_tags_leave_nothing", "<b></b>x", {Span("x")}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Layout ------------------------------------------------------------------------------

class LayoutTest : public ::testing::Test {
 protected:
  static std::string LineText(const TextLine& line) {
    std::string s;
    for (const auto& run : line.runs) s += run.text;
    return s;
  }
  TextLayout Lay(std::string_view text, float box_w, float box_h = 0, TextStyle style = {}) {
    return renderer.Layout(text, style, 1, box_w, box_h);
  }
  TextRenderer renderer;
};

TEST_F(LayoutTest, WrapsBetweenWordsWithinTheWidth) {
  auto layout = Lay("one two three four five six seven", 120);
  ASSERT_GT(layout.lines.size(), 1u);
  std::string joined;
  for (const auto& line : layout.lines) {
    EXPECT_LE(line.width, 120.5f);
    if (!joined.empty()) joined += " ";
    joined += LineText(line);
  }
  EXPECT_EQ(joined, "one two three four five six seven");
}

TEST_F(LayoutTest, WrapsCjkBetweenCharacters) {
  auto layout = Lay("日本語のテキストは文字で折り返します", 100);
  ASSERT_GT(layout.lines.size(), 2u);
  for (const auto& line : layout.lines) EXPECT_LE(line.width, 100.5f);
}

TEST_F(LayoutTest, EveryKindOfLineBreakStartsALine) {
  auto layout = Lay("\r\nA\r\nB\rC\nD", 0);
  ASSERT_EQ(layout.lines.size(), 5u);
  EXPECT_EQ(LineText(layout.lines[0]), "");
  EXPECT_EQ(LineText(layout.lines[4]), "D");
  EXPECT_GT(layout.lines[0].height, 0);
}

TEST_F(LayoutTest, EllipsisCutsALineToTheBox) {
  TextStyle style;
  style.wrap = false;
  style.ellipsis = true;
  auto layout = Lay("A title that is far too long for its button", 150, 0, style);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_TRUE(layout.cut);
  EXPECT_LE(layout.width, 150.5f);
  std::string text = LineText(layout.lines[0]);
  EXPECT_EQ(text.substr(text.size() - 3), "\xE2\x80\xA6");
}

TEST_F(LayoutTest, EllipsisEndsTheLastLineThatFits) {
  TextStyle style;
  style.ellipsis = true;
  auto full = Lay("one two three four five six seven eight nine ten", 100, 0, style);
  auto cut = Lay("one two three four five six seven eight nine ten", 100, full.lines[0].height * 2, style);
  ASSERT_GT(full.lines.size(), 2u);
  ASSERT_EQ(cut.lines.size(), 2u);
  std::string last = LineText(cut.lines[1]);
  EXPECT_EQ(last.substr(last.size() - 3), "\xE2\x80\xA6");
}

TEST_F(LayoutTest, BestFitShrinksUntilTheTextFits) {
  TextStyle style;
  style.size = 40;
  style.best_fit = true;
  style.min_size = 8;
  auto layout = Lay("Twinkle twinkle little star, how I wonder what you are", 200, 60, style);
  EXPECT_LT(layout.fit, 1);
  EXPECT_LE(layout.height, 60.5f);
}

TEST_F(LayoutTest, AlignsLinesAndTheBlockInTheBox) {
  TextStyle style;
  style.h_align = HAlign::Center;
  style.v_align = VAlign::Bottom;
  auto layout = Lay("Do Re Mi", 300, 100, style);
  ASSERT_EQ(layout.lines.size(), 1u);
  EXPECT_NEAR(layout.lines[0].x, (300 - layout.lines[0].width) / 2, 0.01f);
  EXPECT_NEAR(layout.y, 100 - layout.height, 0.01f);
}

TEST_F(LayoutTest, RichSizesAndColoursBecomeRuns) {
  TextStyle style;
  style.rich = true;
  auto layout = Lay("<size=36>Big</size> <color=#ff0000>red</color>", 0, 0, style);
  ASSERT_EQ(layout.lines.size(), 1u);
  const auto& runs = layout.lines[0].runs;
  ASSERT_EQ(runs.size(), 3u);
  EXPECT_EQ(runs[0].pixels, 36);
  EXPECT_EQ(runs[1].pixels, 18);
  EXPECT_EQ(runs[2].color, kRed);
  EXPECT_LT(runs[0].x, runs[2].x);
}

TEST_F(LayoutTest, ScriptsTheFirstFontLacksUseTheFallbacks) {
  auto layout = Lay("Piano \xE0\xA4\xAA\xE0\xA4\xBF\xE0\xA4\xAF\xE0\xA4\xBE\xE0\xA4\xA8\xE0\xA5\x8B \xED\x94\xBC\xEC\x95\x84\xEB\x85\xB8", 0);
  ASSERT_EQ(layout.lines.size(), 1u);
  std::vector<int> faces;
  for (const auto& run : layout.lines[0].runs) faces.push_back(run.face);
  ASSERT_EQ(faces.size(), 3u) << "Devanagari or CJK fallback font missing";
  EXPECT_NE(faces[0], faces[1]);
  EXPECT_NE(faces[1], faces[2]);
}

}  // namespace
