// The application frame: settings of the run, the stored language, navigation, scaling, sounds.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "app/GameController.hpp"
#include "app/PreferenceKeys.hpp"
#include "engine/Resources.hpp"
#include "engine/audio/AudioSource.hpp"
#include "engine/audio/AudioSystem.hpp"
#include "engine/core/Screen.hpp"
#include "engine/core/Time.hpp"
#include "engine/core/World.hpp"
#include "engine/prefs/Store.hpp"

namespace fs = std::filesystem;

namespace {

// Writes a short 16-bit mono WAV at 48 kHz.
void WriteWav(const fs::path& file, int frames) {
  // Opening an output stream does not create missing directories.
  fs::create_directories(file.parent_path());
  std::ofstream out(file, std::ios::binary);
  // Both helpers write the bytes in the machine's own order, which matches WAV's least significant
  // byte first only on a little-endian machine.
  auto u32 = [&](uint32_t v) { out.write(reinterpret_cast<const char*>(&v), 4); };
  auto u16 = [&](uint16_t v) { out.write(reinterpret_cast<const char*>(&v), 2); };
  out << "RIFF";
  // The RIFF size leaves out its own 8-byte header: 4 bytes for WAVE, 24 for the format chunk and
  // 8 for the data header make 36. With 4800 frames the samples take 9600 bytes and the field
  // holds 9636.
  u32(36 + frames * 2);
  out << "WAVEfmt ";
  u32(16); u16(1); u16(1); u32(48000); u32(96000); u16(2); u16(16);
  out << "data";
  u32(frames * 2);
  // A square wave with a period of 100 frames, which is 480 Hz at this rate.
  for (int i = 0; i < frames; ++i) u16(static_cast<uint16_t>(i % 100 < 50 ? 8000 : -8000));
}

class GameControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes that run at the same time out of each other's files.
    dir = fs::temp_directory_path() / ("melodaria-gc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    WriteWav(dir / "assets/Sounds/UI/Click.wav", 4800);
    engine::Resources::SetRoots({dir / "assets", MELODARIA_SOURCE_ASSETS});
    Restart();
  }
  void TearDown() override { fs::remove_all(dir); }

  // A fresh start of the application: run settings back to their defaults, the preference
  // store read again from its file, a new world with the scene list.
  void Restart() {
    // The world goes before the audio system, so that no AudioSource in it outlives the system it
    // plays through.
    world.reset();
    audio.reset();
    GameController::ResetRunSettings();
    engine::Time::Reset();
    // Has to come before the store is replaced: a value set but not yet written would otherwise be
    // missing from the file that is opened next.
    engine::PreferenceStore().SaveIfDirty();
    engine::SetPreferenceStore(engine::Prefs::Open(dir / "preferences.json"));
    audio = std::make_unique<engine::AudioSystem>();
    audio->SetSoundLog((dir / "sounds.tsv").string());
    world = std::make_unique<engine::World>();
    for (const char* name : {"Home", GameController::kPlaylistScene, GameController::kPianoScene,
                             GameController::kPianoPlayScene, GameController::kMagicScene,
                             GameController::kRecordingScene})
      world->AddScene(name, [](engine::Object& root) {
        auto& controller = root.AddChild("GameController");
        controller.SetTag("GameController");
        controller.AddComponent<engine::AudioSource>();
        controller.AddComponent<GameController>();
      });
    // Loading only queues the scene. PerformPendingLoad builds it at once, and the frame after
    // that lets its components run before a test looks at them.
    world->LoadScene(0);
    world->PerformPendingLoad();
    world->Frame(0.02);
  }
  // Runs an action on the current controller, then two frames so that a scene change it asked for
  // is complete. Each scene builds its own controller, so a reference taken before such a change
  // must not be used after it; fetching the Singleton anew on every call avoids that.
  void Load(const std::function<void(GameController&)>& action) {
    action(*GameController::Singleton);
    world->Frame(0.02);
    world->Frame(0.02);
  }
  std::string Scene() const { return world->ActiveSceneName(); }

  fs::path dir;
  // Declared before the world because members are destroyed in reverse order, which keeps the
  // audio system alive until the world is gone.
  std::unique_ptr<engine::AudioSystem> audio;
  std::unique_ptr<engine::World> world;
};

TEST_F(GameControllerTest, AFreshRunStartsFromTheDefaults) {
  EXPECT_EQ(GameController::Language(), "en");
  // An empty stored language must count as no choice and give the default too.
  engine::PreferenceStore().SetString(PreferenceKeys::Language, "");
  EXPECT_EQ(GameController::Language(), "en");
  EXPECT_EQ(GameController::PianoType(), "Piano");
  EXPECT_EQ(GameController::DisplayLabel(), 1);
  EXPECT_EQ(GameController::ResizeValue(), 1.0f);
  EXPECT_TRUE(GameController::IsRightHandAutoplay());
  EXPECT_TRUE(GameController::IsLeftHandAutoplay());
  EXPECT_TRUE(GameController::IsLyricsAutoplay());
  EXPECT_FALSE(GameController::IsAutoPlay());
  EXPECT_TRUE(GameController::ParentScene().empty());
}

TEST_F(GameControllerTest, TheLanguageSurvivesARestartButOtherSettingsDoNot) {
  GameController::SetLanguage("id");
  GameController::SetPianoType("Organ");
  Load([](GameController& gc) { gc.LoadScene(GameController::kPianoScene); });
  EXPECT_EQ(GameController::PianoType(), "Organ");  // same run, other scene
  // The language goes through the preference file and comes back, while the piano type is a run
  // setting that ResetRunSettings clears.
  Restart();
  EXPECT_EQ(GameController::Language(), "id");
  EXPECT_EQ(GameController::PianoType(), "Piano");
}

TEST_F(GameControllerTest, FirstLoadHoldsOnlyInTheFirstSceneOfARun) {
  EXPECT_TRUE(GameController::IsFirstLoad());
  EXPECT_EQ(GameController::intReloadTime, 1);
  // Even a reload of the same scene counts as a further load, so the counter goes from 1 to 2 and
  // the first-load state ends.
  Load([](GameController& gc) { gc.ReloadScene(); });
  EXPECT_FALSE(GameController::IsFirstLoad());
  EXPECT_EQ(GameController::intReloadTime, 2);
  EXPECT_EQ(Scene(), "Home");
}

TEST_F(GameControllerTest, ParentSceneGivesOneLevelOfReturn) {
  Load([](GameController& gc) { gc.LoadScene(GameController::kPianoScene); });
  Load([](GameController& gc) { gc.LoadSceneSetParent(GameController::kMagicScene); });
  EXPECT_EQ(Scene(), GameController::kMagicScene);
  EXPECT_EQ(GameController::ParentScene(), GameController::kPianoScene);
  Load([](GameController& gc) { gc.LoadParentScene(); });
  EXPECT_EQ(Scene(), GameController::kPianoScene);
  // The parent was used up by the first return, so a second one falls back to the home scene.
  Load([](GameController& gc) { gc.LoadParentScene(); });
  EXPECT_EQ(Scene(), "Home");
  Load([](GameController& gc) { gc.LoadScene(""); });  // ignored
  EXPECT_EQ(Scene(), "Home");
}

TEST_F(GameControllerTest, ScreenScalingFollowsTheDesignOf800By480) {
  engine::Screen::SetSize(1920, 1080);
  // The ratio of the two aspect ratios: (1920 / 1080) / (800 / 480) = 1.7778 / 1.6667 = 1.0667.
  // The width and height scales below are plain quotients, 1920 / 800 = 2.4 and 1080 / 480 = 2.25.
  EXPECT_NEAR(GameController::GetScreenScale(), 1.0667f, 1e-4);
  EXPECT_FLOAT_EQ(GameController::GetScreenScaleWidth(), 2.4f);
  EXPECT_FLOAT_EQ(GameController::GetScreenScaleHeight(), 2.25f);
  EXPECT_EQ(GameController::GetScaleSizeWidth(10), 24);
  EXPECT_EQ(GameController::GetScaleSizeHeight(10), 22);  // 22.5 cut towards zero
  EXPECT_NEAR(GameController::GetScreenScaleSize(3), 3.2f, 1e-4);
  engine::Screen::SetSize(800, 480);
  EXPECT_FLOAT_EQ(GameController::GetScreenScale(), 1.0f);
}

TEST_F(GameControllerTest, KeyPicturesLoadAndUnknownNamesGiveTheWhitePressedOne) {
  GameController& gc = *GameController::Singleton;
  ASSERT_NE(gc.BUTTON_WHITEPRESSED, nullptr);
  EXPECT_EQ(gc.GetSpriteButtons("BUTTON_BLACK"), gc.BUTTON_BLACK);
  EXPECT_EQ(gc.GetSpriteButtons("BUTTON_BLACKCOLOR"), gc.BUTTON_BLACKCOLOR);
  EXPECT_EQ(gc.GetSpriteButtons(""), gc.BUTTON_WHITEPRESSED);
  EXPECT_EQ(gc.GetSpriteButtons("BUTTON_WHITEPRESSED"), gc.BUTTON_WHITEPRESSED);
  EXPECT_EQ(GameController::LoadSprite("Pictures/Piano/Nothing"), nullptr);
}

TEST_F(GameControllerTest, SoundFilesPlayAtFullVolumeForZeroOrLessAndOverlap) {
  GameController& gc = *GameController::Singleton;
  gc.PlaySoundFile("Sounds/UI/Click");
  gc.PlaySoundFile("Sounds/UI/Click", -1);
  gc.PlaySoundFile("Sounds/UI/Click", 0.25f);
  gc.PlaySoundFile("Sounds/UI/Missing", 0.5f);  // silent, no error
  // The missing file must not count as a start; the same clip started three times without a frame
  // in between is counted three times.
  EXPECT_EQ(audio->CountStarted("Sounds/UI/Click"), 3);
  EXPECT_TRUE(gc.IsPlayingSound());
  audio->SetSoundLog("");
  std::ifstream log(dir / "sounds.tsv");
  std::vector<std::string> volumes;
  for (std::string line; std::getline(log, line);) {
    // Lines starting with '#' are not entries. The others hold tab-separated fields, of which the
    // third is the volume.
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string time, clip, volume;
    std::getline(fields, time, '\t');
    std::getline(fields, clip, '\t');
    std::getline(fields, volume, '\t');
    volumes.push_back(volume);
  }
  ASSERT_EQ(volumes.size(), 3u);
  EXPECT_EQ(std::stof(volumes[0]), 1.0f);
  EXPECT_EQ(std::stof(volumes[1]), 1.0f);
  EXPECT_EQ(std::stof(volumes[2]), 0.25f);
}

}  // namespace
