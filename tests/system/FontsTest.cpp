/*
 * Checks how a FontChain is built and how it splits a text into runs, each drawn with one face.
 * The chains use fonts installed on the machine, so the expected families must be present there.
 * Describe turns the runs into pairs of family and text and checks on the way that they cover the
 * text without gaps. Order in the chain matters: the UI font comes first, the CJK font chosen by
 * language second.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/render/Fonts.hpp"

using engine::FontChain;
using engine::FontRun;

namespace {

// The family of each run, with the run's text, for readable comparisons.
std::vector<std::pair<std::string, std::string>> Describe(const FontChain& chain,
                                                          const std::string& text) {
  std::vector<std::pair<std::string, std::string>> out;
  // Where the next run has to begin. Starting at 0 and moving to each run's end, it exposes gaps
  // and overlaps; the check after the loop catches a missing tail. An empty text passes with no
  // runs.
  size_t expected_begin = 0;
  for (const FontRun& run : chain.Runs(text)) {
    EXPECT_EQ(run.begin, expected_begin) << "runs must be contiguous";
    expected_begin = run.end;
    // A negative face means that no font in the chain has the character, so it must not be used as
    // an index.
    std::string family = run.face >= 0 ? chain.Faces()[run.face].family : "(none)";
    // Begin and end are byte offsets into the UTF-8 text, with end exclusive.
    out.emplace_back(family, text.substr(run.begin, run.end - run.begin));
  }
  EXPECT_EQ(expected_begin, text.size()) << "runs must cover the text";
  return out;
}

TEST(Fonts, DefaultChainHasTheUiFontFirstAndFindsItsFiles) {
  for (bool bold : {false, true}) {
    FontChain chain = FontChain::Default(bold);
    // The size is asserted first because the lines below index the list.
    ASSERT_EQ(chain.Faces().size(), 3u) << "bold " << bold;
    EXPECT_EQ(chain.Faces()[0].family, "DejaVu Sans");
    EXPECT_EQ(chain.Faces()[0].bold, bold);
    for (const auto& face : chain.Faces()) {
      EXPECT_TRUE(std::filesystem::is_regular_file(face.file)) << face.file;
      EXPECT_EQ(face.bold, bold) << face.family;
    }
  }
}

TEST(Fonts, EachScriptGoesToAFontThatHasIt) {
  // The language decides the CJK family, so the Japanese rows also expect the KR font here.
  FontChain chain = FontChain::Default(false, "ko");
  using Runs = std::vector<std::pair<std::string, std::string>>;
  struct Case {
    std::string text;
    Runs runs;
  };
  const Case cases[] = {
      {"한국어", {{"Noto Sans CJK KR", "한국어"}}},
      {"日本語", {{"Noto Sans CJK KR", "日本語"}}},
      {"हिन्दी", {{"Noto Sans Devanagari", "हिन्दी"}}},
      {"Ode to Joy", {{"DejaVu Sans", "Ode to Joy"}}},
      // Spaces and punctuation stay with the words before them; Latin goes back to the UI font.
      {"Arirang 아리랑 (Korean)",
       {{"DejaVu Sans", "Arirang "}, {"Noto Sans CJK KR", "아리랑 ("}, {"DejaVu Sans", "Korean)"}}},
      {"नमस्ते दुनिया।", {{"Noto Sans Devanagari", "नमस्ते दुनिया।"}}},
      {"さくら、さくら", {{"Noto Sans CJK KR", "さくら、さくら"}}},
      {"e\u0301", {{"DejaVu Sans", "e\u0301"}}},   // a mark stays with its letter
      {"\xFF", {{"DejaVu Sans", "\xFF"}}},         // ill-formed byte drawn as U+FFFD
      {"\U0010FFFD", {{"(none)", "\U0010FFFD"}}},  // no font has it
      {"", {}},
  };
  // Comparing the whole list checks the number of runs and their order as well as their fonts.
  for (const auto& c : cases) EXPECT_EQ(Describe(chain, c.text), c.runs) << c.text;
}

TEST(Fonts, CjkVariantFollowsTheLanguage) {
  struct Case {
    const char* language;
    const char* family;
  };
  // English expects the JP family, which shows the choice for a language that is not itself CJK.
  // Chinese is told apart by script or region: plain zh gives SC, zh_Hant TC and zh_HK HK.
  const Case cases[] = {{"ko", "Noto Sans CJK KR"},    {"ja", "Noto Sans CJK JP"},
                        {"zh", "Noto Sans CJK SC"},    {"zh_Hant", "Noto Sans CJK TC"},
                        {"zh_HK", "Noto Sans CJK HK"}, {"en", "Noto Sans CJK JP"}};
  for (const auto& c : cases) {
    EXPECT_EQ(FontChain::CjkFamily(c.language), c.family) << c.language;
    FontChain chain = FontChain::Default(false, c.language);
    ASSERT_GE(chain.Faces().size(), 2u);
    EXPECT_EQ(chain.Faces()[1].family, c.family);
  }
}

TEST(Fonts, MissingFamilyIsLeftOutWithAWarning) {
  EXPECT_FALSE(engine::FindFont("No Such Font Family 4711").has_value());
  // The warning is written while the chain is built, so capturing has to begin before that call.
  testing::internal::CaptureStderr();
  FontChain chain = FontChain::FromFamilies({"No Such Font Family 4711", "DejaVu Sans"}, false);
  std::string log = testing::internal::GetCapturedStderr();
  ASSERT_EQ(chain.Faces().size(), 1u);
  // The missing family leaves no empty slot: the second name requested becomes face 0, the index
  // that FaceFor returns for a Latin letter below.
  EXPECT_EQ(chain.Faces()[0].family, "DejaVu Sans");
  EXPECT_NE(log.find("No Such Font Family 4711"), std::string::npos) << log;
  EXPECT_EQ(chain.FaceFor(U'한'), -1);
  EXPECT_EQ(chain.FaceFor(U'A'), 0);
}

}  // namespace
