// Every way a file is refused, with the error kind and the exact text.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>

#include "engine/Resources.hpp"
#include "tests/midi/SmfBytes.hpp"

namespace {

using namespace smf;
using Midi::ErrorKind;

// One row of a table: a whole file as bytes, the strictness to read it with, and the error it must
// raise. The name appears only in the failure trace, while the message must match in full,
// including positions and numbers.
struct ErrorCase {
  const char* name;
  Bytes bytes;
  bool strict;
  ErrorKind kind;
  std::string message;
};

// Reads the bytes and expects a MidiError. An exception of another type is not caught here: it
// leaves the helper and the loop that called it, so gtest reports the test as failed and the
// remaining rows do not run.
void ExpectError(const ErrorCase& c) {
  SCOPED_TRACE(c.name);
  try {
    Parse(c.bytes, c.strict);
    // Reached only when Parse returns normally. The failure is recorded without ending the loop in
    // the caller, so later rows are still tried.
    ADD_FAILURE() << "read without an error";
  } catch (const Midi::MidiError& e) {
    EXPECT_EQ(e.Kind(), c.kind);
    // The std::string on the right makes this a comparison of characters, not of pointers.
    EXPECT_EQ(e.what(), c.message);
  }
}

// Short names for the four error kinds keep each table row narrow.
constexpr auto F = ErrorKind::Format;
constexpr auto G = ErrorKind::General;
constexpr auto A = ErrorKind::Argument;
constexpr auto I = ErrorKind::Index;

// Events of the single track start at byte 22 (0x16).
TEST(MidiReaderErrors, FileStructure) {
  // In the row that runs past its chunk, the chunk announces 3 bytes from byte 22 and so should
  // end at 25, but the four-byte note-on ends at 26. The message is exactly that sum: 3+22!=26.
  // The row with header length 7 supplies the seventh byte too, so the length itself is what is
  // refused.
  const ErrorCase cases[] = {
      {"not a MIDI file", Cat({Text("RIFF"), Be32(6), Be16(1), Be16(0), Be16(480)}), false, F,
       "Not a MIDI file - header chunk missing: RIFF"},
      {"control characters in the chunk name are shown", Bytes{0, 1, 'M', 'T'}, false, F,
       "Not a MIDI file - header chunk missing: \\x00\\x01MT"},
      {"header length 7", Cat({Text("MThd"), Be32(7), Be16(1), Be16(0), Be16(480), Bytes{0}}),
       false, F, "Unexpected header chunk length: 7"},
      {"missing MTrk", Cat({Header(1, 1), Chunk("MTrx", kEnd)}), false, F,
       "Invalid track chunk header: MTrx"},
      {"other chunk between tracks",
       Cat({Header(1, 2), Track(kEnd), Chunk("XFIH", {1, 2}), Track(kEnd)}), false, F,
       "Invalid track chunk header: XFIH"},
      {"event runs past its chunk", Cat({Header(1, 1), Text("MTrk"), Be32(3), {0, 0x90, 60, 64}}),
       false, F, "Read too far 3+22!=26"},
      {"zero ticks per quarter note", File(1, {kEnd}, 0), false, F,
       "Invalid ticks per quarter note: 0"},
  };
  for (const auto& c : cases) ExpectError(c);
}

TEST(MidiReaderErrors, StrictChecking) {
  // Track numbers in these messages count from 0: the second row has a good first track and a
  // doubled end event in the next one, reported as track 1. Channels count from 1, so status 0x93
  // is shown as Ch: 4. The 16 in the note-off row is its delta time 0x10 as an absolute tick.
  const ErrorCase cases[] = {
      {"note-on never ended", File(0, {Cat({{0, 0x90, 60, 64}, kEnd})}), true, F,
       "Note ons without note offs 1 (file format 0)"},
      {"end of track before the end of the chunk", File(1, {kEnd, Cat({kEnd, kEnd})}), true, F,
       "End Track event was not the last MIDI event on track 1"},
      {"note-off without note-on", OneTrack(Cat({{0x10, 0x80, 60, 64}, kEnd})), true, F,
       "Got an off without an on 16 NoteOff Ch: 1 C4 Vel:64"},
      {"velocity-0 note-on without note-on", OneTrack(Cat({{0, 0x93, 61, 0}, kEnd})), true, F,
       "Got an off without an on 0 NoteOn Ch: 4 C#4 Vel:0"},
  };
  for (const auto& c : cases) ExpectError(c);
  // The same files read without strict checking.
  for (const auto& c : cases) {
    // Reading the same bytes again with strict off proves that the flag alone causes the refusal.
    // A row added above must therefore be a file that the lenient reader accepts.
    SCOPED_TRACE(c.name);
    EXPECT_NO_THROW(Parse(c.bytes, false));
  }
}

TEST(MidiReaderErrors, EventData) {
  // Positions in the messages are file offsets. For the named controller, delta, status,
  // controller and value fill bytes 22 to 25, and the reported 0x1A (26) is the offset just after
  // the value. The unnamed one has a two-byte delta time, which moves it to 0x1B. Where two bytes
  // are bad, the expected text names the first, which fixes the order of the checks.
  const ErrorCase cases[] = {
      {"var int of five bytes", CutTrack({0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x90}), false, F,
       "Invalid Var Int"},
      {"running status at the start of a track", OneTrack(Cat({{0, 60, 64}, kEnd})), false, F,
       "Running status without a previous event: data byte 3C at position 23 begins the track"},
      {"patch", CutTrack({0, 0xC0, 0x80}), false, F, "Invalid patch"},
      {"channel after-touch", CutTrack({0, 0xD0, 0x80}), false, F, "Invalid afterTouchPressure"},
      {"pitch wheel first byte", CutTrack({0, 0xE0, 0x80, 0x00}), false, F,
       "Invalid pitchwheelchange byte 1"},
      {"pitch wheel second byte", CutTrack({0, 0xE0, 0x00, 0x80}), false, F,
       "Invalid pitchwheelchange byte 2"},
      {"pitch wheel both bytes", CutTrack({0, 0xE0, 0x80, 0x80}), false, F,
       "Invalid pitchwheelchange byte 1"},
      {"note number", CutTrack({0, 0x90, 0x80, 0x40}), false, A,
       "Note number must be in the range 0-127"},
      {"controller", CutTrack({0, 0xB0, 0x80, 0x00}), false, G, "Invalid controller"},
      {"controller checked before its value", CutTrack({0, 0xB0, 0x80, 0xFF}), false, G,
       "Invalid controller"},
      {"named controller value", CutTrack({0, 0xB0, 7, 200}), false, G,
       "Invalid controllerValue 200 for controller MainVolume, Pos 0x1A"},
      {"unnamed controller value", CutTrack({0x81, 0x00, 0xB0, 3, 255}), false, G,
       "Invalid controllerValue 255 for controller 3, Pos 0x1B"},
      {"zero tempo", CutTrack({0, 0xFF, 0x51, 3, 0, 0, 0}), false, F,
       "Invalid tempo: 0 microseconds per quarter note"},
  };
  for (const auto& c : cases) ExpectError(c);
}

// The data stops right after each announced length: a check made after reading would fail with
// an index error instead.
TEST(MidiReaderErrors, MetaLengthsAreCheckedBeforeTheData) {
  // Lengths are variable-length numbers, so the time signature's 0x81 0x00 means 1 * 128 + 0 =
  // 128, the value in its message. A reader that took only one byte would report something else.
  const ErrorCase cases[] = {
      {"end of track", CutTrack({0, 0xFF, 0x2F, 1}), false, F, "End track length"},
      {"sequence number", CutTrack({0, 0xFF, 0x00, 3}), false, F, "Invalid sequence number length"},
      {"tempo", CutTrack({0, 0xFF, 0x51, 4}), false, F, "Invalid tempo length"},
      {"SMPTE offset", CutTrack({0, 0xFF, 0x54, 4}), false, F,
       "Invalid SMPTE Offset length: Got 4, expected 5"},
      {"time signature", CutTrack({0, 0xFF, 0x58, 0x81, 0x00}), false, F,
       "Invalid time signature length: Got 128, expected 4"},
      {"key signature", CutTrack({0, 0xFF, 0x59, 0}), false, F, "Invalid key signature length"},
  };
  for (const auto& c : cases) ExpectError(c);
}

TEST(MidiReaderErrors, UnsupportedStatusBytes) {
  // 0xF0 and 0xFF are left out because they begin the sysex and meta events used in other tests
  // here. The list also skips 0xF8, 0xFA, 0xFB and 0xFC.
  for (int status : {0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF9, 0xFD, 0xFE}) {
    char expected[64];
    std::snprintf(expected, sizeof expected, "Unsupported MIDI Command Code %02X", status);
    // The buffer serves twice: the name keeps a pointer into it, while the message copies its
    // text. It must stay alive until ExpectError returns, which it does as a local of the loop
    // body.
    ExpectError({expected, OneTrack(Cat({{0, static_cast<std::uint8_t>(status), 0, 0}, kEnd})),
                 false, F, expected});
  }
}

// Sizes: a header is 14 bytes, a track chunk's name and length 8 more.
TEST(MidiReaderErrors, DataEndsEarly) {
  // A 16-bit or 32-bit field is reported at its first byte, other reads at the first missing byte.
  // Two bytes of the header length give position 4 in a size of 6, whereas a cut track name gives
  // 16 of 16. The sequencer row announces 0x83 0x00 = 384 bytes but holds 2, so reading stops at
  // 22 + 7 = 29.
  const ErrorCase cases[] = {
      {"empty file", {}, false, I, "Array out of range! Position: 0, Array Size 0"},
      {"inside the header length", Cat({Text("MThd"), Bytes{0, 0}}), false, I,
       "Array out of range! Position: 4, Array Size 6 (the data ends inside a 32-bit field)"},
      {"inside the division", Cat({Text("MThd"), Be32(6), Be16(1), Be16(1), Bytes{1}}), false, I,
       "Array out of range! Position: 12, Array Size 13 (the data ends inside a 16-bit field)"},
      {"inside a track name", Cat({Header(1, 1), Text("MT")}), false, I,
       "Array out of range! Position: 16, Array Size 16"},
      {"inside a track length", Cat({Header(1, 1), Text("MTrk"), Bytes{0, 0}}), false, I,
       "Array out of range! Position: 18, Array Size 20 (the data ends inside a 32-bit field)"},
      {"fewer tracks than announced", Cat({Header(1, 3), Track(kEnd)}), false, I,
       "Array out of range! Position: 26, Array Size 26"},
      {"inside an event", CutTrack({0, 0x90, 60}), false, I,
       "Array out of range! Position: 25, Array Size 25"},
      {"inside a delta time", CutTrack({0x81}), false, I,
       "Array out of range! Position: 23, Array Size 23"},
      // Announced lengths larger than the file fail before anything is set aside for them.
      {"text longer than the file", CutTrack({0, 0xFF, 0x01, 0xFF, 0xFF, 0xFF, 0x7F, 'a'}), false,
       I, "Array out of range! Position: 30, Array Size 30"},
      {"unknown meta longer than the file", CutTrack({0, 0xFF, 0x60, 0x8F, 0xFF, 0xFF, 0x7F}),
       false, I, "Array out of range! Position: 29, Array Size 29"},
      {"sequencer data longer than the file", CutTrack({0, 0xFF, 0x7F, 0x83, 0x00, 1, 2}), false, I,
       "Array out of range! Position: 29, Array Size 29"},
      {"sysex without its end", CutTrack({0, 0xF0, 0x05, 0x7E, 0x7F}), false, I,
       "Array out of range! Position: 27, Array Size 27"},
  };
  for (const auto& c : cases) ExpectError(c);
}

// Provides a temporary resource tree with one song. The roots are set through a static call and
// outlive a single test, so they are set and cleared around each one.
class MidiResourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test programs that run at the same time out of each other's directory.
    root_ = std::filesystem::temp_directory_path() / ("midi-resources-" + std::to_string(getpid()));
    std::filesystem::create_directories(root_ / "Songs/Midi/KR");
    // One note from tick 0 to tick 0x60, followed by an end event with delta 0, so the last tick
    // of the file is 0x60.
    Bytes song = File(1, {Cat({{0, 0x90, 60, 64, 0x60, 0x80, 60, 0}, kEnd})});
    // The stream is a temporary, so it is flushed and closed at the end of this statement, before
    // a test can open the file.
    std::ofstream(root_ / "Songs/Midi/KR/KR_3.mid", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), static_cast<long>(song.size()));
    engine::Resources::SetRoots({root_});
  }
  void TearDown() override {
    // Clear the roots before deleting the directory, so that they never name a tree that is gone.
    engine::Resources::SetRoots({});
    std::filesystem::remove_all(root_);
  }
  std::filesystem::path root_;
};

TEST_F(MidiResourceTest, ReadsThroughTheResourceLoader) {
  // The resource name has no extension, although the file on disk is KR_3.mid.
  Midi::MidiFile file("Songs/Midi/KR/KR_3");
  ASSERT_EQ(file.Tracks(), 1);
  EXPECT_EQ(file.MaxAbsoluteTime(), 0x60);

  try {
    Midi::MidiFile missing("Songs/Midi/KR/KR_4", true);
    ADD_FAILURE() << "missing file read";
  } catch (const Midi::MidiError& e) {
    // A missing resource is reported as a Format error, and the text repeats the name as
    // requested, without root or extension.
    EXPECT_EQ(e.Kind(), ErrorKind::Format);
    EXPECT_STREQ(e.what(), "MIDI file is not found: Songs/Midi/KR/KR_4");
  }
}

}  // namespace
