/*
 * Exercises the Prefs store against real files, mostly by opening it, changing values, saving, and
 * opening the same path again to see what reached the disk. The dirty flag runs through the tests:
 * a real change sets it, a successful save clears it, and a failed save leaves it set so the
 * changes can be saved later. Other tests damage the file, block the write or limit its size, and
 * check that existing data survives. Each fixture test gets a fresh temporary folder, so its
 * listing also shows stray files.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "engine/prefs/Prefs.hpp"
#include "tests/base/ScopedEnv.hpp"

namespace fs = std::filesystem;
using engine::Prefs;
using testing_env::ScopedEnv;

namespace {

// Reads bytes unchanged. An empty result can also mean that the file could not be opened.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

// The stream closes on return, so a Prefs::Open that follows sees the whole text.
void WriteAll(const fs::path& file, const std::string& text) {
  std::ofstream out(file, std::ios::binary);
  out << text;
}

// A directory is listed in no particular order, so the names are sorted to make them comparable.
std::vector<std::string> Names(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "prefs-test-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    file_ = dir_ / "preferences.json";
  }
  void TearDown() override {
    // One test takes away write permission on the folder. Without it the files inside could not be
    // removed.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add);
    fs::remove_all(dir_);
  }
  fs::path dir_;
  fs::path file_;
};

TEST_F(PrefsTest, StringsAndIntsSurviveSaveAndOpen) {
  const std::vector<std::pair<std::string, std::string>> strings{
      {"Language", "ko"},
      {"Empty", ""},
      {"Favorites", "A_1;B_7;"},
      {"Quoted", "say \"hi\"\n\tand \\ bye"},
      {"Unicode", "한국어 日本語 हिन्दी"}};
  const std::vector<std::pair<std::string, int>> ints{
      {"LanguageID", 2}, {"Zero", 0}, {"Negative", -1}, {"Max", INT_MAX}, {"Min", INT_MIN}};
  {
    Prefs prefs = Prefs::Open(file_);
    for (const auto& [k, v] : strings) prefs.SetString(k, v);
    for (const auto& [k, v] : ints) prefs.SetInt(k, v);
    EXPECT_TRUE(prefs.IsDirty());
    ASSERT_TRUE(prefs.Save());
    EXPECT_FALSE(prefs.IsDirty());
  }
  // A second object reads from disk, so values that lived only in the first one's memory would be
  // missed here.
  Prefs reopened = Prefs::Open(file_);
  for (const auto& [k, v] : strings) {
    EXPECT_TRUE(reopened.HasKey(k)) << k;
    // The fallback differs from the stored values, so a lost key cannot pass for the empty string
    // saved under "Empty".
    EXPECT_EQ(reopened.GetString(k, "fallback"), v) << k;
  }
  // 12345 is none of the stored numbers, so a fallback would show, even for Zero.
  for (const auto& [k, v] : ints) EXPECT_EQ(reopened.GetInt(k, 12345), v) << k;
  EXPECT_FALSE(reopened.HasKey("Missing"));
  EXPECT_EQ(reopened.GetString("Missing"), "");
  EXPECT_EQ(reopened.GetInt("Missing"), 0);
  EXPECT_FALSE(reopened.IsDirty());
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"preferences.json"});  // no temp files left
}

TEST_F(PrefsTest, ValueOfAnotherTypeGivesFallbackAndIsKept) {
  WriteAll(file_, R"({"text": "42", "int": 42, "negative": -3, "real": 1.5,
                     "huge": 9999999999, "list": [1, 2], "object": {"a": 1}, "none": null,
                     "yes": true})");
  Prefs prefs = Prefs::Open(file_);
  struct Case {
    const char* key;
    std::optional<std::string> text;  // nullopt: GetString gives the fallback
    std::optional<int> number;        // nullopt: GetInt gives the fallback
  };
  // Nothing is converted: the text "42" is no int, 1.5 is not rounded, true is not 1, and
  // 9999999999 exceeds INT_MAX (2147483647) and is not cut down to fit.
  const Case cases[] = {
      {"text", "42", std::nullopt},           {"int", std::nullopt, 42},
      {"negative", std::nullopt, -3},         {"real", std::nullopt, std::nullopt},
      {"huge", std::nullopt, std::nullopt},   {"list", std::nullopt, std::nullopt},
      {"object", std::nullopt, std::nullopt}, {"none", std::nullopt, std::nullopt},
      {"yes", std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    // The key counts as present even when both getters give their fallback, so HasKey does not
    // tell whether a value is readable.
    EXPECT_TRUE(prefs.HasKey(c.key)) << c.key;
    EXPECT_EQ(prefs.GetString(c.key, "fb"), c.text.value_or("fb")) << c.key;
    EXPECT_EQ(prefs.GetInt(c.key, -77), c.number.value_or(-77)) << c.key;
  }
  // As text, for scripts and logs: strings as they are, everything else as JSON.
  EXPECT_EQ(prefs.GetAsText("text"), "42");
  EXPECT_EQ(prefs.GetAsText("negative"), "-3");
  EXPECT_EQ(prefs.GetAsText("missing"), std::nullopt);
  // Values this store does not read are still written back as they were.
  prefs.SetString("new", "x");
  ASSERT_TRUE(prefs.Save());
  auto saved = nlohmann::json::parse(ReadAll(file_));
  EXPECT_EQ(saved["list"], nlohmann::json::parse("[1, 2]"));
  // The number does not fit an int, yet it must come back from the file in full, so saving may not
  // pass it through GetInt's range.
  EXPECT_EQ(saved["huge"], 9999999999LL);
  EXPECT_EQ(saved["object"]["a"], 1);
  EXPECT_EQ(saved["new"], "x");
}

TEST_F(PrefsTest, CorruptFileIsSetAsideAndStoreStartsEmpty) {
  // In turn: cut off, valid JSON whose top level is an array or a string, empty, two values in a
  // row, and a string with ill-formed UTF-8.
  const std::string contents[] = {"{\"Language\": \"ko\"", "[1, 2]", "\"ko\"", "", "{} {}",
                                  "{\"a\": \"\xFF\"}"};
  for (const auto& content : contents) {
    SCOPED_TRACE(content);
    // Starts each case in an empty folder, so the single name found afterwards belongs to this
    // content.
    fs::remove_all(dir_);
    fs::create_directory(dir_);
    WriteAll(file_, content);

    testing::internal::CaptureStderr();
    Prefs prefs = Prefs::Open(file_);
    std::string log = testing::internal::GetCapturedStderr();

    EXPECT_FALSE(prefs.HasKey("Language"));
    // Starting empty after a bad file is not a change to be saved, so SaveIfDirty would write
    // nothing.
    EXPECT_FALSE(prefs.IsDirty());
    EXPECT_FALSE(fs::exists(file_));
    auto names = Names(dir_);
    ASSERT_EQ(names.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this tests the prefix.
    // The rest of the name varies.
    EXPECT_EQ(names[0].rfind("preferences.json.broken-", 0), 0u) << names[0];
    EXPECT_EQ(ReadAll(dir_ / names[0]), content);
    // The log has to name both the original path and the new one, so that a user can find the old
    // data.
    EXPECT_NE(log.find(file_.string()), std::string::npos) << log;
    EXPECT_NE(log.find((dir_ / names[0]).string()), std::string::npos) << log;

    prefs.SetString("Language", "en");
    ASSERT_TRUE(prefs.Save());
    EXPECT_EQ(Prefs::Open(file_).GetString("Language"), "en");
    EXPECT_EQ(ReadAll(dir_ / names[0]), content);  // the set-aside copy is left alone
  }
}

TEST_F(PrefsTest, SecondCorruptFileInTheSameSecondGetsItsOwnName) {
  for (int i = 0; i < 2; ++i) {
    WriteAll(file_, "broken " + std::to_string(i));
    // The result is dropped, as opening alone moves the broken file away and frees the name for
    // the next round.
    Prefs::Open(file_);
  }
  auto names = Names(dir_);
  ASSERT_EQ(names.size(), 2u);
  // The texts are joined because the sort order of the two names need not follow the order in
  // which they were made.
  std::string all = ReadAll(dir_ / names[0]) + ReadAll(dir_ / names[1]);
  EXPECT_NE(all.find("broken 0"), std::string::npos);
  EXPECT_NE(all.find("broken 1"), std::string::npos);
}

TEST_F(PrefsTest, FailedSaveKeepsChangesInMemory) {
  // The folder for the file cannot be made: its parent is a regular file.
  WriteAll(dir_ / "not-a-folder", "x");
  Prefs prefs = Prefs::Open(dir_ / "not-a-folder" / "melodaria" / "preferences.json");
  prefs.SetString("Favorites", "A_1;");

  testing::internal::CaptureStderr();
  EXPECT_FALSE(prefs.Save());
  std::string log = testing::internal::GetCapturedStderr();

  EXPECT_NE(log.find("error"), std::string::npos) << log;
  EXPECT_TRUE(prefs.IsDirty());
  // The change is still unsaved, so this tries again and fails again instead of reporting success.
  EXPECT_FALSE(prefs.SaveIfDirty());
  EXPECT_EQ(prefs.GetString("Favorites"), "A_1;");
  EXPECT_EQ(ReadAll(dir_ / "not-a-folder"), "x");
}

TEST_F(PrefsTest, WriteThatFailsHalfwayLeavesOldFileIntact) {
  {
    Prefs prefs = Prefs::Open(file_);
    prefs.SetString("Favorites", "A_1;");
    ASSERT_TRUE(prefs.Save());
  }
  const std::string old_file = ReadAll(file_);
  Prefs prefs = Prefs::Open(file_);
  // 64 KiB is well over the 4096-byte limit set below, so the write is certain to hit it.
  prefs.SetString("Favorites", std::string(64 * 1024, 'B'));

  // A file size limit makes the write of the temporary file fail partway, as a full disk would.
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  // Going over the limit raises SIGXFSZ, which would end the process by default. When it is
  // ignored, the write fails with an error that Save can handle.
  auto old_handler = signal(SIGXFSZ, SIG_IGN);
  rlimit small = saved;
  // Only the soft limit is lowered. The hard limit stays, so an ordinary user may raise it again
  // afterwards.
  small.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  testing::internal::CaptureStderr();
  bool saved_ok = prefs.Save();
  testing::internal::GetCapturedStderr();
  // The limit covers every file this process writes, so it is lifted before the checks below.
  setrlimit(RLIMIT_FSIZE, &saved);
  signal(SIGXFSZ, old_handler);

  EXPECT_FALSE(saved_ok);
  EXPECT_TRUE(prefs.IsDirty());
  EXPECT_EQ(ReadAll(file_), old_file);
  // The partly written temporary file must be gone as well.
  EXPECT_EQ(Names(dir_), std::vector<std::string>{"preferences.json"});

  // The same object saves once the obstacle is gone, which shows that the failure lost none of its
  // changes.
  ASSERT_TRUE(prefs.Save());
  EXPECT_EQ(Prefs::Open(file_).GetString("Favorites").size(), 64u * 1024);
}

TEST_F(PrefsTest, ReadOnlyFolderLeavesOldFileIntact) {
  // Permission bits do not stop root, so the save would succeed and the test would prove nothing.
  if (geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
  {
    Prefs prefs = Prefs::Open(file_);
    prefs.SetString("Language", "en");
    ASSERT_TRUE(prefs.Save());
  }
  const std::string old_file = ReadAll(file_);
  Prefs prefs = Prefs::Open(file_);
  prefs.SetString("Language", "ko");
  // Creating or renaming a file needs write permission on its folder, so the save cannot put a new
  // file in place.
  fs::permissions(dir_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
  EXPECT_FALSE(prefs.Save());
  EXPECT_TRUE(prefs.IsDirty());
  EXPECT_EQ(ReadAll(file_), old_file);
}

TEST_F(PrefsTest, SaveIfDirtyWritesOnlyRealChanges) {
  Prefs prefs = Prefs::Open(file_);
  // Having nothing to save counts as success, and the file is not even created.
  EXPECT_TRUE(prefs.SaveIfDirty());
  EXPECT_FALSE(fs::exists(file_));  // nothing to save, nothing written

  prefs.SetString("Language", "id");
  prefs.SetInt("LanguageID", 3);
  ASSERT_TRUE(prefs.SaveIfDirty());
  EXPECT_EQ(Prefs::Open(file_).GetInt("LanguageID"), 3);

  struct Step {
    const char* what;
    std::function<void(Prefs&)> change;
    bool dirty;
  };
  // The steps build on one another. "Language" holds "id" until the int replaces it, "LanguageID"
  // is then deleted, and "delete all" still finds "Language" to remove. After that the store is
  // empty, so the last step changes nothing.
  const Step steps[] = {
      {"same string again", [](Prefs& p) { p.SetString("Language", "id"); }, false},
      {"same int again", [](Prefs& p) { p.SetInt("LanguageID", 3); }, false},
      {"delete a missing key", [](Prefs& p) { p.DeleteKey("Nothing"); }, false},
      {"int over a string", [](Prefs& p) { p.SetInt("Language", 3); }, true},
      {"delete a key", [](Prefs& p) { p.DeleteKey("LanguageID"); }, true},
      {"delete all", [](Prefs& p) { p.DeleteAll(); }, true},
      {"delete all of nothing", [](Prefs& p) { p.DeleteAll(); }, false},
  };
  for (const auto& step : steps) {
    step.change(prefs);
    EXPECT_EQ(prefs.IsDirty(), step.dirty) << step.what;
    // Saving after each step gives the next one a clean flag to start from.
    ASSERT_TRUE(prefs.SaveIfDirty()) << step.what;
    EXPECT_FALSE(prefs.IsDirty()) << step.what;
  }
  // Deletions reach the disk too: an emptied store is written as an empty object.
  EXPECT_EQ(nlohmann::json::parse(ReadAll(file_)), nlohmann::json::object());
}

TEST_F(PrefsTest, SaveThroughSymlinkKeepsTheLink) {
  fs::create_directory(dir_ / "dotfiles");
  fs::path real = dir_ / "dotfiles" / "preferences.json";
  WriteAll(real, "{}");
  fs::create_symlink(real, file_);
  Prefs prefs = Prefs::Open(file_);
  prefs.SetString("Language", "ja");
  ASSERT_TRUE(prefs.Save());
  // Renaming a new file onto the link's own path would replace the link with a regular file, and
  // the target would keep its old text.
  EXPECT_TRUE(fs::is_symlink(file_));
  EXPECT_EQ(Prefs::Open(real).GetString("Language"), "ja");
}

TEST_F(PrefsTest, IllFormedUtf8IsStoredAsReplacementCharacter) {
  Prefs prefs = Prefs::Open(file_);
  testing::internal::CaptureStderr();
  // E9 alone is not valid UTF-8. It becomes U+FFFD, the bytes EF BF BD, as soon as it is set, so
  // memory and file agree and the saved file can be parsed again.
  prefs.SetString("Keyword", "caf\xE9");
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(prefs.GetString("Keyword"), "caf\xEF\xBF\xBD");
  ASSERT_TRUE(prefs.Save());
  EXPECT_EQ(Prefs::Open(file_).GetString("Keyword"), "caf\xEF\xBF\xBD");
}

TEST(PrefsPath, DefaultPathFollowsXdgConfigHome) {
  // HOME is fixed as well, because the expected fallback paths are built from it.
  ScopedEnv home("HOME", "/home/u");
  ScopedEnv xdg("XDG_CONFIG_HOME", nullptr);
  struct Case {
    const char* xdg;  // nullptr: unset
    const char* expected;
  };
  // An absolute XDG_CONFIG_HOME is used as it is. A relative, empty or unset one gives way to
  // .config under HOME.
  const Case cases[] = {
      {"/cfg", "/cfg/melodaria/preferences.json"},
      {"relative/cfg", "/home/u/.config/melodaria/preferences.json"},
      {"", "/home/u/.config/melodaria/preferences.json"},
      {nullptr, "/home/u/.config/melodaria/preferences.json"},
  };
  for (const auto& c : cases) {
    xdg.Set(c.xdg);
    EXPECT_EQ(Prefs::DefaultPath(), fs::path(c.expected)) << (c.xdg ? c.xdg : "(unset)");
  }
}

}  // namespace
