// Players and the audio system as callers see them: volumes, play/pause/stop, the sound log,
// offline output, and the device with its fallback.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>
#include <thread>

#include "AudioTestUtil.hpp"
#include "engine/audio/AudioPlayer.hpp"
#include "engine/audio/AudioSystem.hpp"

namespace fs = std::filesystem;
using audio_test::Constant;
using audio_test::Left;
using engine::AudioPlayer;
using engine::AudioSystem;
using engine::Mixer;

namespace {

// Reads in binary so that WAV bytes arrive unchanged. A file that cannot be opened gives an empty
// string.
std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Players are built from a name alone, yet they sound through the system held here. Being locals
// of a test body, they are destroyed before it.
class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep tests that run at the same time in separate folders.
    dir = fs::temp_directory_path() /
          ("melodaria-audio-" + std::to_string(::getpid()) + "-" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Renders straight from the mixer without polling, so a test that needs ended voices noticed
  // must call system.Poll itself.
  std::vector<float> Render(int frames) { return audio_test::Render(system.GetMixer(), frames); }

  fs::path dir;
  AudioSystem system;  // offline: the test renders by hand
};

TEST_F(PlayerTest, OneShotVolumeOfZeroOrLessIsFullVolume) {
  // NaN has its own row because it fails every comparison: a check written as volume <= 0 would
  // let it through.
  const struct {
    float asked, played;
  } cases[] = {{0.0f, 1.0f},
               {-1.0f, 1.0f},
               {0.25f, 0.25f},
               {0.5f, 0.5f},
               {std::numeric_limits<float>::quiet_NaN(), 1.0f}};
  auto clip = Constant("Sounds/Piano/C4", 4800, 0.5f);
  for (auto c : cases) {
    SCOPED_TRACE(c.asked);
    AudioPlayer player("Keys");
    player.PlayOneShot(clip, c.asked);
    EXPECT_EQ(Left(Render(16), 0), 0.5f * c.played);
    // Clears the voice before the next case: StopAll starts the fade, the render finishes it and
    // Poll takes in the end. Otherwise the 4800-frame clip would add to the next reading.
    system.GetMixer().StopAll();
    Render(Mixer::kFadeFrames);
    system.Poll();
  }
}

TEST_F(PlayerTest, OneShotsOfOnePlayerOverlapAndNoneCutsAnother) {
  AudioPlayer player("GameController");
  auto c4 = Constant("Sounds/Piano/C4", 1000, 0.125f);
  auto e4 = Constant("Sounds/Piano/E4", 500, 0.25f);
  player.PlayOneShot(c4);
  player.PlayOneShot(c4);
  player.PlayOneShot(e4, 0);
  auto out = Render(800);
  // 0.125 + 0.125 + 0.25 = 0.5, the last at full volume although 0 was asked. By frame 600 the
  // 500-frame clip has run out and 0.25 remains.
  EXPECT_EQ(Left(out, 0), 0.5f);
  EXPECT_EQ(Left(out, 600), 0.25f);
  EXPECT_TRUE(player.IsPlaying());
  // Now 1200 frames have been rendered, past the end of the 1000-frame clips.
  Render(400);
  system.Poll();
  EXPECT_FALSE(player.IsPlaying());
}

TEST_F(PlayerTest, PlayPauseResumeStopAndWhenPlayingEnds) {
  AudioPlayer player("Music");
  EXPECT_FALSE(player.IsPlaying());
  player.SetClip(Constant("Music/Track1", 300, 0.5f));
  player.Play();
  EXPECT_TRUE(player.IsPlaying());
  system.Update(1.0 / 60);  // 800 frames: the clip ran out, and Update polled
  EXPECT_FALSE(player.IsPlaying());

  player.SetClip(Constant("Music/Track2", 48000, 0.5f));
  player.Play();
  system.Update(1.0 / 60);
  player.Pause();
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_TRUE(player.IsPaused());
  system.Update(1.0 / 60);
  // A paused voice has to outlast updates: it makes no sound, but it has not ended.
  EXPECT_TRUE(player.IsPaused());
  player.Resume();
  EXPECT_TRUE(player.IsPlaying());
  player.Stop();
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_FALSE(player.IsPaused());
  // One update renders 800 frames, enough to finish the fade, and polls, so no voice stays
  // pending.
  system.Update(1.0 / 60);
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(system.GetMixer().PendingVoices(), 0u);

  // Stop and Pause leave one-shots alone, and IsPlaying covers them.
  player.Play();
  player.PlayOneShot(Constant("Sounds/Click", 48000, 0.25f));
  // Ends the main voice while the click goes on, so the player as a whole still counts as playing.
  player.Stop();
  EXPECT_TRUE(player.IsPlaying());
  system.Update(1.0 / 60);
  // The update has carried the stopped voice through its fade, leaving the click's 0.25 alone.
  EXPECT_EQ(Left(Render(16), 0), 0.25f);
}

TEST_F(PlayerTest, NothingToPlayIsSilentAndHarmless) {
  AudioPlayer player("Keys/C4");
  // Voice id 0 means nothing was started.
  EXPECT_EQ(player.PlayOneShot(nullptr, 1.0f), 0u);
  EXPECT_EQ(player.Play(), 0u);  // no current clip
  player.Pause();
  player.Resume();
  player.Stop();
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_EQ(Left(Render(16), 0), 0.0f);
  EXPECT_EQ(system.GetMixer().PendingVoices(), 0u);
}

// Destroying a player ends its one-shots as well as its main voice, which Stop does not do.
TEST_F(PlayerTest, ADestroyedPlayerFallsSilent) {
  {
    AudioPlayer player("Gone");
    player.PlayOneShot(Constant("Sounds/Long", 48000, 0.25f));
    player.SetClip(Constant("Music/Long", 48000, 0.25f));
    player.Play();
    Render(16);
  }
  // Both voices fade out rather than cut, so these frames are skipped before silence is expected.
  Render(Mixer::kFadeFrames);
  EXPECT_EQ(Left(Render(16), 0), 0.0f);
  system.Poll();
  EXPECT_EQ(system.GetMixer().PendingVoices(), 0u);
}

TEST_F(PlayerTest, SoundLogHasOneLinePerSoundStarted) {
  double now = 1.25;
  // The clock reads now by reference, so changing the variable moves the time stamps of later
  // sounds.
  system.SetTimeSource([&] { return now; });
  ASSERT_TRUE(system.SetSoundLog((dir / "sounds.tsv").string()));
  auto c4 = Constant("Sounds/Piano/C4", 100, 0.1f);
  AudioPlayer keys("Keys/C4");
  // The name holds a real tab. The log writes it as a backslash and a t, which keeps the
  // tab-separated columns apart.
  AudioPlayer odd("Panel/Tab\there");
  // The log shows the volume played, not the one asked for: 0 appears as 1.
  keys.PlayOneShot(c4, 0);
  now = 2.0;
  keys.PlayOneShot(c4, 0.25f);
  odd.SetClip(Constant("Music/Track1", 100, 0.1f));
  odd.Play();
  // No clip means no sound, so no line is logged for this call.
  odd.PlayOneShot(nullptr);
  system.SetSoundLog("");  // closes
  EXPECT_EQ(ReadAll(dir / "sounds.tsv"),
            "1.250\tSounds/Piano/C4\t1\tKeys/C4\n"
            "2.000\tSounds/Piano/C4\t0.25\tKeys/C4\n"
            "2.000\tMusic/Track1\t1\tPanel/Tab\\there\n");
  EXPECT_EQ(system.CountStarted("Sounds/Piano/C4"), 2);
  EXPECT_EQ(system.CountStarted("Music/Track1"), 1);
  EXPECT_EQ(system.CountStarted("Sounds/Piano/D4"), 0);
}

TEST_F(PlayerTest, SoundLogThatCannotBeWrittenIsRefused) {
  EXPECT_FALSE(system.SetSoundLog((dir / "no/such/dir/sounds.tsv").string()));
  AudioPlayer player("Keys");
  EXPECT_NE(player.PlayOneShot(Constant("Sounds/A", 10, 0.1f)), 0u);  // sound goes on
}

// A headless run: frames of simulated time, sounds started on some of them, the mix to a file.
std::string OfflineRun(const fs::path& wav) {
  // Built while the fixture's own system is alive. The players below must reach sys, or the file
  // would hold silence.
  AudioSystem sys(Mixer::Config{.voices = 4});  // small, so voices get stolen too
  EXPECT_TRUE(sys.SetWavOutput(wav.string()));
  // Half a second of a 440 Hz sine. A new one starts every third update, 50 ms apart, so far more
  // overlap than four voices can hold.
  auto tone = audio_test::Shaped("Sounds/Piano/A4", 24000, [](std::int64_t i) {
    return 0.4f * static_cast<float>(std::sin(2 * 3.14159265358979 * 440 * i / 48000.0));
  });
  AudioPlayer keys("Keys"), music("Music");
  music.SetClip(Constant("Music/Track1", 4000, 0.05f));
  music.SetLoop(true);
  for (int frame = 0; frame < 60; ++frame) {
    // At frames 0, 21 and 42 the volume comes out as 0, which plays at full volume.
    if (frame % 3 == 0) keys.PlayOneShot(tone, 0.1f * static_cast<float>(frame % 7));
    if (frame == 5) music.Play();
    if (frame == 20) music.Pause();
    if (frame == 30) music.Resume();
    if (frame == 50) music.Stop();
    sys.Update(1.0 / 60);
  }
  // The file has to be closed before it is read back, so that its contents are complete.
  sys.CloseWavOutput();
  return ReadAll(wav);
}

TEST_F(PlayerTest, OfflineRunsAreBitIdenticalAndWriteACompleteWavFile) {
  std::string a = OfflineRun(dir / "a.wav");
  std::string b = OfflineRun(dir / "b.wav");
  // 60 updates of 800 frames make 48000. At two channels of two bytes each, plus the 44-byte
  // header, that is 192044 bytes.
  ASSERT_EQ(a.size(), 44u + 48000u * 4u);  // 60 frames of 1/60 s: exactly one second
  EXPECT_TRUE(a == b);
  std::string error;
  auto back = engine::DecodeClip(
      "back", std::span(reinterpret_cast<const std::uint8_t*>(a.data()), a.size()), error);
  ASSERT_TRUE(back) << error;
  EXPECT_EQ(back->Frames(), 48000);
  float peak = 0;
  // Samples are interleaved left and right, so there are twice as many as frames.
  for (std::int64_t i = 0; i < back->Frames() * 2; ++i)
    peak = std::max(peak, std::fabs(back->Samples()[i]));
  // Two silent files would also be identical, so this proves that sound was mixed in.
  EXPECT_GT(peak, 0.1f);
}

TEST(AudioDevice, UnavailableDeviceFallsBackToSilentOfflineMixing) {
  ::setenv("SDL_AUDIODRIVER", "no-such-driver", 1);
  AudioSystem system;
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(system.OpenDevice());
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("playing silently"), std::string::npos) << err;
  EXPECT_TRUE(system.IsOffline());
  AudioPlayer player("Keys");
  player.PlayOneShot(Constant("Sounds/A", 100, 0.1f));
  // With no device, Update mixes the 800 frames itself. That outlasts the 100-frame clip, and the
  // poll reports its end.
  system.Update(1.0 / 60);
  EXPECT_FALSE(player.IsPlaying());
  ::unsetenv("SDL_AUDIODRIVER");
}

TEST(AudioDevice, DummyDeviceMixesInItsCallback) {
  ::setenv("SDL_AUDIODRIVER", "dummy", 1);
  AudioSystem system;
  ASSERT_TRUE(system.OpenDevice());
  EXPECT_FALSE(system.IsOffline());
  // The device may grant a smaller buffer than asked for, but not a larger one.
  EXPECT_LE(system.BufferFrames(), AudioSystem::kBufferFrames);
  AudioPlayer player("Keys");
  player.PlayOneShot(Constant("Sounds/A", 480, 0.1f));
  // Waits for the callback to play the clip out; bounded so a dead device fails, not hangs.
  for (int i = 0; i < 500 && player.IsPlaying(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    // IsPlaying changes only once the end has been polled, so the loop polls on each turn. 500
    // turns of 5 ms bound the wait at about 2.5 seconds.
    system.Poll();
  }
  EXPECT_FALSE(player.IsPlaying());
  EXPECT_GT(system.GetMixer().RenderedFrames(), 0);
  ::unsetenv("SDL_AUDIODRIVER");
}

}  // namespace
