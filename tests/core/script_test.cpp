// The script format: splitting lines into words and finding objects by path.
#include <gtest/gtest.h>

#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"
#include "engine/script/Script.hpp"

using namespace engine;

namespace {

// Both tests take script text one stage further: SplitScriptWords turns a line into words, and
// ResolveObjectPath turns a path word into an object of a World. The splitter is driven by a table
// of lines with the words expected from each, followed by one malformed line. The resolver runs
// against a small scene whose names, tags and inactive parts are chosen so that a wrong lookup
// rule finds a different object or none.
TEST(ScriptWordsTest, SplitsOnSpacesWithQuotesEscapesAndComments) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  const Case cases[] = {
      {"tap Menu/Songs", {"tap", "Menu/Songs"}},
      {"  wait   0.5  ", {"wait", "0.5"}},
      {"tap \"Top Bar/Play Song\"", {"tap", "Top Bar/Play Song"}},
      {"expect-text Title \"say \\\"hi\\\"\"", {"expect-text", "Title", "say \"hi\""}},
      {"key Escape # back home", {"key", "Escape"}},
      {"type Field \"# not a comment\"", {"type", "Field", "# not a comment"}},
      {"expect-text Label \"\"", {"expect-text", "Label", ""}},
      {"# only a comment", {}},
      {"", {}},
  };
  for (const auto& c : cases) {
    std::string error;
    auto words = SplitScriptWords(c.line, error);
    ASSERT_TRUE(words) << c.line;
    EXPECT_EQ(*words, c.words) << c.line;
  }
  std::string error;
  // An open quote yields no word list at all, and the reason comes back through the error
  // argument.
  EXPECT_FALSE(SplitScriptWords("tap \"Menu/Songs", error));
  EXPECT_EQ(error, "unclosed quote");
}

TEST(ScriptPathTest, FindsObjectsByNamesTagsAndAnywhere) {
  Time::Reset();
  World world;
  world.AddScene("S", [](Object& root) {
    auto& panel = root.AddChild("Panel");
    panel.AddChild("Play Song");
    // The slash belongs to the name, so a path must escape it. Unescaped, Panel/A/B means three
    // nested names and finds nothing.
    panel.AddChild("A/B");
    auto& keys = root.AddChild("Keys");
    auto& hidden = keys.AddChild("Octave3");
    // The inactive Octave3 comes first and has a C4 of its own, so a search for //C4 that did not
    // skip inactive branches would stop there.
    hidden.SetActive(false);
    hidden.AddChild("C4");
    auto& octave = keys.AddChild("Octave4");
    octave.AddChild("C4").AddChild("Label");
    octave.SetTag("Keyboard");
  });
  world.LoadScene(0);
  // LoadScene only requests the scene; this builds it now, without running a frame.
  world.PerformPendingLoad();
  auto& music = world.SceneRoot().AddChild("Music");
  world.KeepAlive(music);

  EXPECT_EQ(ResolveObjectPath(world, "Panel/Play Song")->name(), "Play Song");
  EXPECT_EQ(ResolveObjectPath(world, "Panel/A\\/B")->name(), "A/B");
  EXPECT_EQ(ResolveObjectPath(world, "tag:Keyboard/C4/Label")->Path(), "Keys/Octave4/C4/Label");
  EXPECT_EQ(ResolveObjectPath(world, "//C4")->Path(), "Keys/Octave4/C4");  // the active one
  EXPECT_EQ(ResolveObjectPath(world, "//C4/Label")->name(), "Label");
  EXPECT_EQ(ResolveObjectPath(world, "Music"), &music);
  for (const char* missing : {"Panel/Nothing", "tag:Nothing", "//D9", "Panel/A/B", ""})
    EXPECT_EQ(ResolveObjectPath(world, missing), nullptr) << missing;
}

}  // namespace
