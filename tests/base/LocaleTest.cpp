/*
 * Checks how Locale compares, sorts and lower-cases text, picks the device language and lists
 * interface languages, and how StringTable falls back when a text is missing. The current locale
 * is shared by the whole process, so tests set it before comparing anything and the fixture puts
 * it back to English afterwards. The string table tests build on that fixture and point the
 * resource roots at a temporary folder of small JSON files. Tables are cached, so the caches are
 * cleared whenever the roots change. Where bad input should be reported, stderr is captured and
 * searched.
 */
#include <gtest/gtest.h>
#include <unicode/locid.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "engine/Resources.hpp"
#include "engine/locale/Locale.hpp"
#include "tests/base/ScopedEnv.hpp"

namespace fs = std::filesystem;
using engine::Locale;
using engine::StringTable;
using testing_env::ScopedEnv;

namespace {

class LocaleTest : public ::testing::Test {
 protected:
  void TearDown() override { Locale::SetCurrent("en"); }

  // Sorts a copy under whichever locale is current at the call, so SetCurrent has to come first.
  static std::vector<std::string> Sorted(std::vector<std::string> titles) {
    std::sort(titles.begin(), titles.end(), Locale::Less);
    return titles;
  }
};

// Letters decide first, and accents and case only break ties. "éclair" comes before "ecole"
// because l precedes o, and "Eclair" before "éclair" because an accent weighs more than a capital.
TEST_F(LocaleTest, EnglishTitlesSortAsWordsNotByteCodes) {
  Locale::SetCurrent("en");
  // Byte order would put every capital before "apple" and "éclair" after "zebra".
  EXPECT_EQ(Sorted({"zebra", "éclair", "Apple", "ecole", "Zebra", "banana", "Eclair", "apple"}),
            (std::vector<std::string>{"apple", "Apple", "banana", "Eclair", "éclair", "ecole",
                                      "zebra", "Zebra"}));
}

TEST_F(LocaleTest, CompareFollowsTheCurrentLocale) {
  struct Case {
    const char* locale;
    const char* a;
    const char* b;
    int sign;
  };
  // German treats ü as an accented u, so "Müller" and "Mueller" differ at l against e. Spanish has
  // ñ as a letter after n, which puts "ñu" behind "nube". Lower case goes before upper case when
  // nothing else differs.
  const Case cases[] = {
      {"en", "äpple", "zebra", -1},
      {"sv", "äpple", "zebra", 1},  // å, ä, ö come after z in Swedish
      {"en", "Love Story", "love story", 1},
      {"en", "Arirang", "Arirang", 0},
      {"de", "Müller", "Mueller", 1},
      {"es", "ñu", "nube", 1},
  };
  for (const auto& c : cases) {
    Locale::SetCurrent(c.locale);
    int result = Locale::Compare(c.a, c.b);
    // Reduces the result to -1, 0 or 1, since only its sign has a meaning.
    EXPECT_EQ((result > 0) - (result < 0), c.sign) << c.locale << ": " << c.a << " vs " << c.b;
    // Swapping the arguments must flip the sign. A sort with an inconsistent order has undefined
    // behaviour.
    EXPECT_EQ(Locale::Compare(c.b, c.a), -result) << c.locale;
  }
}

TEST_F(LocaleTest, KoreanAndJapaneseTitlesSortInTheirOwnOrder) {
  Locale::SetCurrent("ko");
  EXPECT_EQ(Sorted({"하늘", "아리랑", "가을", "도라지", "나비야"}),
            (std::vector<std::string>{"가을", "나비야", "도라지", "아리랑", "하늘"}));
  Locale::SetCurrent("ja");
  EXPECT_EQ(Sorted({"さくら", "かえる", "うさぎ", "あめ"}),
            (std::vector<std::string>{"あめ", "うさぎ", "かえる", "さくら"}));
  // Hiragana and katakana of the same word sort next to each other.
  auto titles = Sorted({"さくら", "カエル", "あめ", "かえる"});
  auto kana = std::find(titles.begin(), titles.end(), "かえる");
  auto kata = std::find(titles.begin(), titles.end(), "カエル");
  // Only the distance is checked, so either spelling may come first.
  EXPECT_EQ(std::abs(kana - kata), 1);
}

TEST_F(LocaleTest, ToLowerUsesTheLocalesRules) {
  struct Case {
    const char* locale;
    const char* in;
    const char* out;
  };
  // Lower-casing depends on the language and on the place in a word, and can lengthen the text, so
  // mapping one byte or letter at a time would not do.
  const Case cases[] = {
      {"en", "LOVE STORY", "love story"},
      {"en", "İstanbul", "i\u0307stanbul"},  // keeps the dot as a combining mark
      {"tr", "İstanbul", "istanbul"},
      {"en", "ISPARTA", "isparta"},
      {"tr", "ISPARTA", "ısparta"},  // dotless ı
      {"en", "ΟΔΟΣ", "οδος"},        // final sigma
      {"en", "", ""},
      {"ko", "아리랑 OST", "아리랑 ost"},
  };
  for (const auto& c : cases) {
    Locale::SetCurrent(c.locale);
    EXPECT_EQ(Locale::ToLower(c.in), c.out) << c.locale << ": " << c.in;
  }
  Locale::SetCurrent("en");
  // The byte FF cannot occur in UTF-8. What it turns into is left open, and just the two letters
  // before it are checked.
  EXPECT_EQ(Locale::ToLower("AB\xFF").substr(0, 2), "ab");  // ill-formed input does no harm
}

TEST_F(LocaleTest, InvalidCodeKeepsTheCurrentLocale) {
  Locale::SetCurrent("ko");
  // Covers a missing language, one that is too short, path characters, a separator with nothing
  // after it and a region without a separator. None of them may replace "ko".
  for (const char* bad : {"", "k", "../en", "en/US", "english!", "en_", "koKR"}) {
    testing::internal::CaptureStderr();
    Locale::SetCurrent(bad);
    std::string log = testing::internal::GetCapturedStderr();
    EXPECT_EQ(Locale::Current(), "ko") << bad;
    EXPECT_NE(log.find("refused"), std::string::npos) << bad;
  }
  for (const char* good : {"en", "pt_BR", "zh-Hant", "fil"}) EXPECT_TRUE(Locale::IsValidCode(good));
}

TEST_F(LocaleTest, DeviceLanguageComesFromTheLocaleVariables) {
  // Starts with the three variables unset, so that settings of the machine running the test do not
  // leak into the cases.
  ScopedEnv lc_all("LC_ALL", nullptr), lc_messages("LC_MESSAGES", nullptr), lang("LANG", nullptr);
  // The expected answer when no variable names a language. ICU keeps its default once it is
  // determined, so the changes below do not move it.
  const std::string icu_default = icu::Locale::getDefault().getLanguage();
  struct Case {
    const char* lc_all;  // nullptr: unset
    const char* lc_messages;
    const char* lang;
    std::string expected;
  };
  // LC_ALL wins over LC_MESSAGES, which wins over LANG, and an empty value counts as unset.
  // LC_ALL=C still wins, so the Korean LANG behind it is not consulted. Region, encoding and
  // modifier are cut off.
  const Case cases[] = {
      {nullptr, nullptr, "en_US.UTF-8", "en"},
      {nullptr, nullptr, "de_DE@euro", "de"},
      {nullptr, "id_ID.UTF-8", "en_US.UTF-8", "id"},
      {"ko_KR.UTF-8", "id_ID", "en_US", "ko"},
      {"", "", "ja_JP.eucJP", "ja"},
      {nullptr, nullptr, "hi", "hi"},
      {"C", nullptr, "ko_KR", icu_default},  // LC_ALL=C names no language
      {nullptr, nullptr, nullptr, icu_default},
  };
  // Streaming a null char pointer is undefined, so an unset variable is replaced by a word.
  auto show = [](const char* v) { return v ? v : "(unset)"; };
  for (const auto& c : cases) {
    lc_all.Set(c.lc_all);
    lc_messages.Set(c.lc_messages);
    lang.Set(c.lang);
    EXPECT_EQ(Locale::DeviceLanguage(), c.expected)
        << show(c.lc_all) << " " << show(c.lc_messages) << " " << show(c.lang);
  }
}

TEST_F(LocaleTest, AvailableLocalesKeepTheAppsOrderWithTheirOwnNames) {
  testing::internal::CaptureStderr();
  // Eight entries go in and six come out: the malformed one and the second "ko" are dropped, each
  // with a message. The others keep their given order rather than an alphabetical one.
  Locale::SetInterfaceLanguages({"en", "ko", "ja", "hi", "id", "not a code", "ko", "es"});
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_TRUE(Locale::Ready());
  std::vector<std::pair<std::string, std::string>> got;
  for (const auto& info : Locale::AvailableLocales()) got.emplace_back(info.code, info.name);
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{{"en", "English"},
                                                                   {"ko", "한국어"},
                                                                   {"ja", "日本語"},
                                                                   {"hi", "हिन्दी"},
                                                                   {"id", "Indonesia"},
                                                                   {"es", "Español"}}));
  EXPECT_NE(log.find("not a code"), std::string::npos) << log;
  EXPECT_NE(log.find("twice"), std::string::npos) << log;
}

class StringTableTest : public LocaleTest {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "strings-test-XXXXXX").string();
    // mkdtemp writes the final name over the X characters in place, so it needs the string's own
    // writable buffer.
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    fs::create_directories(root_ / "Strings");
    Write("en.json", R"({"Play": "Play", "Quit": "Quit", "Search": "Search"})");
    // "Quit" is a number here, "Search" is missing, and "Extra" has no English text, one entry for
    // each kind of lookup below.
    Write("ko.json", R"({"Play": "재생", "Quit": 5, "Extra": "추가"})");
    Write("ja.json", R"({"Play": "再生")");  // broken: ignored, English shows
    Write("README", "not a table");
    saved_roots_ = engine::Resources::Roots();
    engine::Resources::SetRoots({root_});
    // Must follow the change of roots, or tables loaded earlier from the former roots could still
    // be served.
    Locale::ClearCaches();
  }
  // Restores the roots before clearing the caches, so that nothing read from the temporary folder
  // outlives it. The base TearDown is overridden here and has to be called by hand to reset the
  // locale.
  void TearDown() override {
    engine::Resources::SetRoots(saved_roots_);
    Locale::ClearCaches();
    fs::remove_all(root_);
    LocaleTest::TearDown();
  }
  void Write(const std::string& name, const std::string& text) {
    // The temporary stream closes at the end of the statement, so the file is complete when the
    // function returns.
    std::ofstream(root_ / "Strings" / name) << text;
  }
  fs::path root_;
  std::vector<fs::path> saved_roots_;
};

TEST_F(StringTableTest, MissingTextsFallBackToEnglishThenToTheKey) {
  struct Case {
    const char* code;
    const char* key;
    const char* text;
  };
  const Case cases[] = {
      {"ko", "Play", "재생"},       {"ko", "Extra", "추가"},
      {"ko", "Search", "Search"},                            // missing in Korean
      {"ko", "Quit", "Quit"},                                // not a text in Korean
      {"ko", "Nowhere", "Nowhere"}, {"ja", "Play", "Play"},  // broken table
      {"de", "Quit", "Quit"},                                // no table at all
      {"en", "Nowhere", "Nowhere"},
  };
  // One capture spans all the cases, since the complaints about the Japanese and Korean tables
  // come from different rows.
  testing::internal::CaptureStderr();
  for (const auto& c : cases) {
    EXPECT_EQ(StringTable::Load(c.code).Get(c.key), c.text) << c.code << " " << c.key;
  }
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Strings/ja"), std::string::npos) << log;
  EXPECT_NE(log.find("\"Quit\" is not a text"), std::string::npos) << log;
}

TEST_F(StringTableTest, CurrentTableFollowsTheLocale) {
  Locale::SetCurrent("ko");
  EXPECT_EQ(Locale::Strings().Get("Play"), "재생");
  Locale::SetCurrent("en");
  EXPECT_EQ(Locale::Strings().Get("Play"), "Play");
  // The codes come sorted and include "ja" although its table cannot be parsed. README is left
  // out.
  EXPECT_EQ(Locale::StringTableCodes(), (std::vector<std::string>{"en", "ja", "ko"}));
}

}  // namespace
