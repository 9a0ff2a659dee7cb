/*
 * Pins down the generator's steps from plan parsing through cutting, 16-bit conversion and WAV
 * encoding to real renders. The cut tests feed hand-made float arrays to FindCut and pass the
 * resulting Cut on to Finish, the same pairing the generator uses for its clips. Tests that render
 * notes or look up presets need the font at TONEGEN_SOUNDFONT and skip themselves when it is
 * absent; the others run without it. No state is shared between tests.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/tonegen/ToneGen.hpp"

namespace {

using tonegen::Cut;
using tonegen::FindCut;
using tonegen::Finish;

TEST(ToneName, FollowsTheKeyNames) {
  // The octave number changes between B and C: 59 / 12 - 1 = 3, but 60 / 12 - 1 = 4. Notes 0 and
  // 127 are the ends of the MIDI range and lie outside the rendered keys.
  const std::vector<std::pair<int, std::string>> cases{
      {0, "C-1"}, {21, "A0"},  {59, "B3"},  {60, "C4"},  {61, "C#4"},
      {69, "A4"}, {70, "A#4"}, {108, "C8"}, {127, "G9"},
  };
  for (const auto& [note, name] : cases) EXPECT_EQ(tonegen::ToneName(note), name) << note;
}

TEST(Plan, TheShippedListIsValid) {
  auto plan = tonegen::LoadPlan(TONEGEN_LIST);
  // Fatal on purpose: front() on an empty list below would be undefined behaviour.
  ASSERT_FALSE(plan.instruments.empty());
  EXPECT_EQ(plan.instruments.front().folder, "Piano");  // the default piano type
  for (const auto& s : plan.ui) EXPECT_FALSE(s.notes.empty()) << s.name;
}

TEST(Plan, RejectsBadListsWithAMessage) {
  // Each pair is a bad plan and a fragment its message must contain, so the wording around the
  // fragment can change freely.
  const std::vector<std::pair<std::string, std::string>> cases{
      {"{", "not valid JSON"},
      {R"({"ui": []})", "\"instruments\" list is missing"},
      {R"({"instruments": []})", "empty"},
      {R"({"instruments": [{"folder": "Piano"}, {"folder": "Piano"}]})", "named twice"},
      {R"({"instruments": [{"folder": "UI"}]})", "interface sounds"},
      {R"({"instruments": [{"folder": "../Piano"}]})", "not a plain name"},
      {R"({"instruments": [{"folder": "Piano", "program": 128}]})", "from 0 to 127"},
      {R"({"instruments": [{"folder": "Piano", "program": "0"}]})", "whole number"},
      {R"({"instruments": [{"folder": "Piano"}], "ui": [{"name": "Click", "notes": []}]})",
       "non-empty list"},
      {R"({"instruments": [{"folder": "Piano"}],
           "ui": [{"name": "Click", "notes": [{"note": 60, "hold": 0}]}]})",
       "\"hold\""},
  };
  for (const auto& [json, message] : cases) {
    try {
      tonegen::ParsePlan(json);
      // Non-fatal, so the remaining cases still run after one bad plan is accepted.
      ADD_FAILURE() << "accepted: " << json;
    } catch (const tonegen::PlanError& e) {
      EXPECT_NE(std::string(e.what()).find(message), std::string::npos)
          << json << " -> " << e.what();
    }
  }
}

constexpr int kRate = 1000;  // 1 ms per sample keeps the numbers readable

TEST(Cut, TrimsLeadingSilenceAndEndsTheTailAfterTheThreshold) {
  std::vector<float> raw(2000, 0.0f);
  for (int i = 100; i < 600; ++i) raw[i] = 0.5f * std::exp(-(i - 100) / 50.0f);
  // Falls under 0.001 near sample 100 + 50 * ln(500) = 410.
  auto cut = FindCut(raw, 0.001f, kRate);
  // The first loud sample is 100, and one sample of lead-in before it is kept.
  EXPECT_EQ(cut.begin, 99u);  // 1 ms of lead-in
  // Sample 410 is the last loud one; one past it is 411, plus 10 samples gives 421.
  EXPECT_EQ(cut.end, 421u);   // 10 ms past the last loud sample
  EXPECT_EQ(cut.fade, 20u);   // a finished tail: short fade

  auto pcm = Finish(raw, cut, 1.0f);
  ASSERT_EQ(pcm.size(), cut.end - cut.begin);
  // Index 1 is raw sample 100, since the cut begins at 99. 0.5 * 32767 = 16383.5, which rounds up
  // to 16384.
  EXPECT_EQ(pcm[1], 16384);  // 0.5 of full scale, rounded
  EXPECT_EQ(pcm.back(), 0);
}

TEST(Cut, ATailCutByTheLengthLimitFadesLongerAndEndsSilent) {
  // Never falls below the threshold, like a note still sounding when the render stops.
  std::vector<float> raw(2500, 0.3f);
  auto cut = FindCut(raw, 0.001f, kRate);
  EXPECT_EQ(cut.begin, 0u);
  EXPECT_EQ(cut.end, raw.size());
  EXPECT_EQ(cut.fade, 200u);
  auto pcm = Finish(raw, cut, 2.0f);
  EXPECT_EQ(pcm.front(), static_cast<std::int16_t>(std::lround(0.6 * 32767)));
  EXPECT_EQ(pcm.back(), 0);
  // Covers the 200 faded samples: from about 19660 down to 0 without ever rising. Equal neighbours
  // are allowed.
  for (std::size_t i = pcm.size() - 200; i + 1 < pcm.size(); ++i) EXPECT_GE(pcm[i], pcm[i + 1]);
}

TEST(Cut, SilenceGivesNoClipAndLoudSamplesClip) {
  std::vector<float> quiet(500, 0.0005f);
  auto none = FindCut(quiet, 0.001f, kRate);
  EXPECT_TRUE(none.Empty());
  EXPECT_TRUE(Finish(quiet, none, 1.0f).empty());

  std::vector<float> loud{0.0f, 1.5f, -1.5f, 0.5f};
  Cut all{0, loud.size(), 0};
  auto pcm = Finish(loud, all, 1.0f);
  // Clipping is symmetric: -1.5 becomes -32767, not -32768.
  EXPECT_EQ(pcm, (std::vector<std::int16_t>{0, 32767, -32767, 16384}));
}

TEST(Wav, CanonicalMono16BitHeader) {
  std::vector<std::int16_t> samples{1, -2};
  auto b = tonegen::EncodeWav(samples, 48000);
  // 44 header bytes plus two samples of 2 bytes. Fatal because the reads below index straight into
  // the buffer.
  ASSERT_EQ(b.size(), 48u);
  auto str = [&b](std::size_t at) { return std::string(b.begin() + at, b.begin() + at + 4); };
  auto u32 = [&b](std::size_t at) {
    // The top byte is widened to unsigned first, so that shifting it by 24 cannot run into the
    // sign bit of an int.
    return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<unsigned>(b[at + 3]) << 24);
  };
  auto u16 = [&b](std::size_t at) { return b[at] | (b[at + 1] << 8); };
  EXPECT_EQ(str(0), "RIFF");
  // The RIFF size leaves out its own 8-byte chunk header: 48 - 8 = 40.
  EXPECT_EQ(u32(4), 40u);
  EXPECT_EQ(str(8), "WAVE");
  EXPECT_EQ(str(12), "fmt ");
  EXPECT_EQ(u32(16), 16u);
  EXPECT_EQ(u16(20), 1);  // PCM
  EXPECT_EQ(u16(22), 1);  // mono
  EXPECT_EQ(u32(24), 48000u);
  // Bytes per second: 48000 samples of 2 bytes.
  EXPECT_EQ(u32(28), 96000u);
  EXPECT_EQ(u16(32), 2);
  EXPECT_EQ(u16(34), 16);
  EXPECT_EQ(str(36), "data");
  EXPECT_EQ(u32(40), 4u);
  // Samples are little-endian: -2 is 0xfffe, stored as fe ff.
  EXPECT_EQ((std::vector<std::uint8_t>(b.begin() + 44, b.end())),
            (std::vector<std::uint8_t>{0x01, 0x00, 0xfe, 0xff}));
}

TEST(Renderer, AMissingSoundFontIsNamedWithItsPackage) {
  try {
    tonegen::Renderer r("/nonexistent/Font.sf2", {});
    FAIL() << "no error";
  } catch (const std::runtime_error& e) {
    std::string m = e.what();
    EXPECT_NE(m.find("/nonexistent/Font.sf2"), std::string::npos) << m;
    EXPECT_NE(m.find("fluid-soundfont-gm"), std::string::npos) << m;
  }
}

bool HaveFont() { return std::filesystem::exists(TONEGEN_SOUNDFONT); }

TEST(Renderer, SameSequenceSameSamples) {
  if (!HaveFont()) GTEST_SKIP() << "no sound font at " << TONEGEN_SOUNDFONT;
  // Each call builds a new Renderer and plays the same notes in the same order, so nothing carries
  // over from the first run to the second.
  auto render = [] {
    tonegen::Renderer r(TONEGEN_SOUNDFONT, {});
    r.SelectProgram(0, 0);
    std::vector<tonegen::Samples> out;
    for (int note : {21, 60, 61, 108}) out.push_back(r.RenderNote(note));
    return out;
  };
  auto a = render();
  auto b = render();
  ASSERT_EQ(a.size(), b.size());
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Exact float equality, with no tolerance. The peak check below keeps two silent renders from
    // passing as equal.
    EXPECT_EQ(a[i], b[i]) << i;
    EXPECT_GT(tonegen::Peak(a[i]), 0.001f) << i;
    EXPECT_LE(a[i].size(), 120000u);  // 2.5 s at 48 kHz
  }
}

TEST(Renderer, EveryListedPresetExists) {
  if (!HaveFont()) GTEST_SKIP() << "no sound font at " << TONEGEN_SOUNDFONT;
  auto plan = tonegen::LoadPlan(TONEGEN_LIST);
  tonegen::Renderer r(TONEGEN_SOUNDFONT, {});
  for (const auto& in : plan.instruments)
    EXPECT_TRUE(r.HasPreset(in.bank, in.program)) << in.folder;
  for (const auto& s : plan.ui) EXPECT_TRUE(r.HasPreset(s.bank, s.program)) << s.name;
  EXPECT_THROW(r.SelectProgram(5, 0), std::runtime_error);  // no bank 5 in the font
}

}  // namespace
