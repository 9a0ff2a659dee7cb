/*
 * Exercises the System calls that touch the desktop: opening addresses, starting programs, the
 * local time, and screen size and screen saver. The address tests replace the spawner with a
 * recorder, so no browser starts; the Spawn tests start a real process or fail to find one.
 * Spawner, environment and SDL video are state shared by the whole process, so the tests that
 * change the spawner or PATH put them back.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/system/System.hpp"
#include "tests/base/ScopedEnv.hpp"

namespace fs = std::filesystem;
using engine::System;
using testing_env::ScopedEnv;

namespace {

// Records each argument list that OpenURL hands to the spawner, in place of starting a program.
class OpenUrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The lambda holds a pointer to this fixture, so TearDown must remove it before the fixture is
    // destroyed. Returning true stands for a program that started.
    System::SetSpawner([this](const std::vector<std::string>& argv) {
      calls_.push_back(argv);
      return true;
    });
  }
  void TearDown() override { System::SetSpawner({}); }
  std::vector<std::vector<std::string>> calls_;
};

TEST_F(OpenUrlTest, RefusesAddressesThatAreNotPlainWebLinks) {
  // The rows cover different reasons for refusal: an empty text, a leading dash, control
  // characters after an otherwise acceptable start, and schemes or paths that are neither web nor
  // mail addresses.
  const std::string refused[] = {
      "",    // nothing to open
      "-x",  // would be an option of xdg-open
      "--help",
      "https://example.org/\nrm -rf ~",  // control characters
      "https://example.org/\x1b[2J",
      "https://example.org/\x7f",
      "https://example.org/\xC2\x85",  // C1 control (NEL)
      "file:///etc/passwd",            // only web and mail addresses
      "javascript:alert(1)",
      "www.example.org",
      "/usr/bin/xterm",
  };
  for (const auto& url : refused) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(System::OpenURL(url));
    std::string log = testing::internal::GetCapturedStderr();
    // The warning may describe the address but must not copy its escape byte, which a terminal
    // would act on: the row with \x1b[2J would clear the screen.
    EXPECT_EQ(log.find('\x1b'), std::string::npos) << "raw control bytes reached the log";
    if (!url.empty()) {
      EXPECT_NE(log.find("refused"), std::string::npos) << url;
    }
  }
  // Checked once after the loop: none of the refused addresses got as far as the spawner.
  EXPECT_TRUE(calls_.empty());
}

TEST_F(OpenUrlTest, PassesTheAddressAsOneArgumentUntouched) {
  // The upper-case row shows that the scheme is matched without regard to case, yet passed on as
  // written.
  const std::string accepted[] = {
      "https://example.org/songs?id=KR_3&lang=ko",
      "http://example.org/a b",
      "HTTPS://EXAMPLE.ORG/",
      "mailto:someone@example.org?subject=Hello",
      "https://example.org/$(touch /tmp/owned);`id`|cat",  // no shell sees it
  };
  for (const auto& url : accepted) {
    // Cleared for each address, so the count of 1 below belongs to this call alone.
    calls_.clear();
    EXPECT_TRUE(System::OpenURL(url)) << url;
    ASSERT_EQ(calls_.size(), 1u) << url;
    EXPECT_EQ(calls_[0], (std::vector<std::string>{"xdg-open", url}));
  }
}

TEST(Spawn, RunsTheProgramWithoutAShellAndReapsIt) {
  std::string pattern = (fs::temp_directory_path() / "spawn-test-XXXXXX").string();
  // mkdtemp replaces the X characters in place, hence the writable buffer of a non-const string.
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  fs::path dir = pattern;
  // A shell would split this name at the space and the semicolon and run a second command,
  // creating a file called three. Passed directly, it is a single file name.
  const std::string name = "one two;touch three";
  int pid = System::Spawn({"touch", (dir / name).string()});
  ASSERT_GT(pid, 0);

  // Bounded waits for the child to finish and to be reaped by the engine, not by us.
  fs::path proc = "/proc/" + std::to_string(pid);
  // At most 1000 waits of 10 ms, about ten seconds. Waiting first also means that touch has
  // finished before its file is looked for.
  for (int i = 0; i < 1000 && fs::exists(proc); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_FALSE(fs::exists(proc)) << "the child was left as a zombie";
  EXPECT_TRUE(fs::exists(dir / name));
  EXPECT_FALSE(fs::exists(dir / "three"));
  // A relative name would land in the working directory, so that place is checked as well.
  EXPECT_FALSE(fs::exists("three"));
  fs::remove_all(dir);
}

TEST(Spawn, MissingProgramIsAWarningNotACrash) {
  std::string empty_dir = (fs::temp_directory_path() / "empty-path-XXXXXX").string();
  ASSERT_NE(mkdtemp(empty_dir.data()), nullptr);
  // Both start with values that the checks below reject, so a call that left them unset would
  // show.
  bool opened = true;
  int pid = 0;
  std::string log;
  {
    // With PATH naming an empty directory, xdg-open is not found even where it is installed. The
    // block ends the override before the results are checked.
    ScopedEnv path("PATH", empty_dir.c_str());
    testing::internal::CaptureStderr();
    opened = System::OpenURL("https://example.org/");
    pid = System::Spawn({"no-such-program-here"});
    log = testing::internal::GetCapturedStderr();
  }
  fs::remove_all(empty_dir);
  EXPECT_FALSE(opened);
  EXPECT_EQ(pid, -1);
  EXPECT_NE(log.find("xdg-open"), std::string::npos) << log;
  EXPECT_EQ(System::Spawn({}), -1);
}

TEST(LocalNow, FieldsAreAValidLocalDate) {
  System::DateTime now = System::LocalNow();
  EXPECT_GE(now.year, 2024);
  // Months count from 1 and the year is the full number, unlike the fields of the C struct tm.
  EXPECT_GE(now.month, 1);
  EXPECT_LE(now.month, 12);
  EXPECT_GE(now.day, 1);
  EXPECT_LE(now.day, 31);
  EXPECT_LE(now.hour, 23);
  EXPECT_LE(now.minute, 59);
  EXPECT_LE(now.second, 60);  // leap second
}

TEST(Screen, DefaultsWithoutVideoThenDisplayZeroAndScreenSaver) {
  // The defaults can be seen only while video is off, so no earlier test in this process may leave
  // it running.
  ASSERT_FALSE(SDL_WasInit(SDL_INIT_VIDEO));
  EXPECT_EQ(System::ScreenSize().width, 800);
  EXPECT_EQ(System::ScreenSize().height, 480);
  EXPECT_EQ(System::ScreenDpi(), 160.0f);
  System::SetKeepAwake(true);  // remembered until video starts
  EXPECT_TRUE(System::KeepAwake());

  // SDL_VIDEODRIVER=dummy is set by the test registration; set it here too for direct runs.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
  SDL_DisplayMode mode;
  ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0);
  EXPECT_EQ(System::ScreenSize().width, mode.w);
  EXPECT_EQ(System::ScreenSize().height, mode.h);
  float dpi = System::ScreenDpi();
  EXPECT_GE(dpi, 40.0f);
  EXPECT_LE(dpi, 1200.0f);

  // From here video is running, so each change must show in SDL's own state: keeping awake
  // disables the screen saver, and releasing it enables it again.
  System::SetKeepAwake(true);
  EXPECT_FALSE(SDL_IsScreenSaverEnabled());
  System::SetKeepAwake(false);
  EXPECT_TRUE(SDL_IsScreenSaverEnabled());
  EXPECT_FALSE(System::KeepAwake());
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  // After video stops, the size returns to the default instead of keeping the last display's
  // value.
  EXPECT_EQ(System::ScreenSize().width, 800);
}

}  // namespace
