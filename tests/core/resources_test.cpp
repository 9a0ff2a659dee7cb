// Resource lookup: paths without extension, several roots, refusal of paths leaving them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Resources.hpp"

namespace fs = std::filesystem;
using engine::Resources;

namespace {

// The fixture builds a directory tree with two roots, gen and src, registers them in that order,
// and deletes the tree after each test. KR_3.mid exists in both roots with different contents, so
// the bytes returned tell which root answered. secret.txt lies beside the roots rather than in
// them, and the refusal test tries several ways of reaching it.
class ResourcesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs running at the same time out of each other's tree.
    base = fs::temp_directory_path() / ("melodaria-res-" + std::to_string(::getpid()));
    fs::remove_all(base);
    Write(base / "gen/Songs/Midi/KR/KR_3.mid", "MThd");
    Write(base / "src/Songs/PLAYLIST.txt", "catalogue");
    Write(base / "src/Songs/Midi/KR/KR_3.mid", "older");
    Write(base / "secret.txt", "outside");
    fs::create_directory_symlink(base, base / "src/escape");
    Resources::SetRoots({base / "gen", base / "src"});
  }
  void TearDown() override { fs::remove_all(base); }
  static void Write(const fs::path& p, const std::string& text) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << text;
  }
  fs::path base;
};

TEST_F(ResourcesTest, FindsFilesWithoutExtensionInRootOrder) {
  EXPECT_EQ(Resources::LoadText("Songs/PLAYLIST").value_or(""), "catalogue");
  auto midi = Resources::LoadBytes("Songs/Midi/KR/KR_3");
  ASSERT_TRUE(midi);
  EXPECT_EQ(std::string(midi->begin(), midi->end()), "MThd");
}

TEST_F(ResourcesTest, MissingResourcesYieldNothing) {
  EXPECT_FALSE(Resources::LoadText("Songs/Lyrics/KR/KR_9"));
  EXPECT_EQ(Resources::LoadBytes("Songs/Midi/KR/KR_9"), nullptr);
}

TEST_F(ResourcesTest, PathsThatWouldLeaveTheRootsAreRefused) {
  for (const char* path : {"../secret", "/etc/passwd", "Songs/../../secret", "escape/secret",
                           "Songs\\PLAYLIST", "", "./Songs/PLAYLIST"})
    EXPECT_FALSE(Resources::LoadText(path)) << path;
}

}  // namespace
