// mididump against its recorded output, and files written by another program (abc2midi).
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Resources.hpp"
#include "tests/midi/SmfBytes.hpp"

namespace {

namespace fs = std::filesystem;
using namespace Midi;

// Result of one command: its exit code, or -1 if the pipe could not be opened or the command did
// not exit normally, and what it wrote to standard output.
struct ShellRun {
  int status;
  std::string out;
};

// Runs the command through the shell and collects standard output until fread returns 0 at its
// end. Standard error is not captured unless the command redirects it.
ShellRun Shell(const std::string& command) {
  ShellRun run{-1, {}};
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return run;
  std::array<char, 4096> buf;
  while (std::size_t n = fread(buf.data(), 1, buf.size(), pipe)) run.out.append(buf.data(), n);
  // pclose waits for the command and returns a wait status, not an exit code, so it has to be
  // unpacked with the macros below.
  int status = pclose(pipe);
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Reads in binary mode so that the comparison is byte for byte. A file that cannot be opened gives
// an empty string, so callers check for existence first.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Each fixture NAME.mid has its expected dump in NAME.dump.
TEST(Mididump, FixturesMatchTheirRecordedDumps) {
  // Counts the fixtures so that a directory without any .mid file fails instead of passing with
  // nothing compared.
  int compared = 0;
  for (const auto& entry : fs::directory_iterator(MIDI_FIXTURES)) {
    if (entry.path().extension() != ".mid") continue;
    SCOPED_TRACE(entry.path().filename().string());
    fs::path expected = entry.path();
    expected.replace_extension(".dump");
    ASSERT_TRUE(fs::exists(expected));
    // The command changes into the fixture directory and passes a bare file name, because mididump
    // prints the name as it was given. A full path would make the dumps depend on where the
    // sources lie.
    ShellRun run =
        Shell("cd '" MIDI_FIXTURES "' && '" MIDIDUMP "' " + entry.path().filename().string());
    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, Slurp(expected));
    ++compared;
  }
  EXPECT_GT(compared, 0);
}

TEST(Mididump, AnUnreadableFileIsReportedAndFailsTheRun) {
  fs::path dir = fs::temp_directory_path() / ("mididump-test-" + std::to_string(getpid()));
  fs::create_directories(dir);
  std::ofstream(dir / "bad.mid") << "RIFF....";
  // The readable file stands between two bad ones: its header line shows that the run goes on
  // after an error, and the exit code 1 shows that a later success does not hide the failure.
  ShellRun run = Shell("cd '" + dir.string() +
                       "' && '" MIDIDUMP "' bad.mid '" MIDI_FIXTURES "/empty.mid' missing.mid");
  fs::remove_all(dir);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out,
            "file bad.mid\n"
            "error format Not a MIDI file - header chunk missing: RIFF\n"
            "file " MIDI_FIXTURES
            "/empty.mid\n"
            "header format=1 tracks=0 ticks-per-quarter-note=480 tempo=120 last-tick=0 "
            "melody-track=1\n"
            "file missing.mid\n"
            "error io cannot read missing.mid\n");
}

// Tunes compiled by abc2midi at build time. abc2midi starts each note one tick after its beat.
struct Note {
  // MIDI note number, for example 67 for the G that opens the first tune.
  std::int32_t number;
  // Both in ticks, with start counted from the beginning of the track.
  std::int64_t start, length;
};

// Compares the sounding notes of one track, in event order, with the expected list. The collected
// pointers refer to events owned by the file, which must outlive the call.
void ExpectNotes(const MidiFile& file, int track, std::int32_t channel,
                 const std::vector<Note>& expected) {
  SCOPED_TRACE("track " + std::to_string(track));
  std::vector<const NoteOnEvent*> notes;
  for (const auto& e : file.Events()[track]) {
    auto* on = dynamic_cast<const NoteOnEvent*>(e.get());
    // A note-on with velocity 0 ends a note, so it is not counted as a new one.
    if (on && on->Velocity() > 0) notes.push_back(on);
  }
  // Equal sizes are required before the loop indexes both lists. ASSERT leaves only this helper,
  // so the calling test continues.
  ASSERT_EQ(notes.size(), expected.size());
  for (std::size_t i = 0; i < notes.size(); ++i) {
    SCOPED_TRACE("note " + std::to_string(i));
    EXPECT_EQ(notes[i]->NoteNumber(), expected[i].number);
    EXPECT_EQ(notes[i]->Channel(), channel);
    EXPECT_EQ(notes[i]->Track(), track);
    // The start may differ by one tick, but the end must be exact: a first quarter note may start
    // at tick 1 and still has to end at 480.
    EXPECT_NEAR(static_cast<double>(notes[i]->AbsoluteTime()),
                static_cast<double>(expected[i].start), 1.0);
    ASSERT_NE(notes[i]->OffEvent(), nullptr);
    EXPECT_EQ(notes[i]->OffEvent()->AbsoluteTime(), expected[i].start + expected[i].length);
  }
}

// Consecutive notes from `start`: pitches with lengths in ticks.
std::vector<Note> Line(std::initializer_list<std::pair<std::int32_t, std::int64_t>> notes) {
  std::vector<Note> out;
  // Each note starts where the one before it ends, so lengths 480, 480, 960 give starts 0, 480,
  // 960. Rests cannot be expressed.
  std::int64_t t = 0;
  for (auto [n, len] : notes) {
    out.push_back({n, t, len});
    t += len;
  }
  return out;
}

class AbcTunes : public ::testing::Test {
 protected:
  void SetUp() override {
    // Skipping in SetUp keeps the test body from running, so Read is not called without compiled
    // tunes.
    if (std::string(ABC_MIDI_DIR).empty()) GTEST_SKIP() << "abc2midi is not installed";
  }
  // Reads in strict mode, so each tune must also have matched note-ons and note-offs. A missing
  // tune throws, which fails the test.
  static MidiFile Read(const std::string& name) {
    auto bytes = engine::ReadFile(fs::path(ABC_MIDI_DIR) / (name + ".mid"));
    if (!bytes) throw std::runtime_error("no compiled tune " + name);
    return MidiFile::FromBytes(*bytes, true);
  }
};

TEST_F(AbcTunes, TwoVoicesInFourFour) {
  MidiFile file = Read("twinkle");
  EXPECT_EQ(file.FileFormat(), 1);
  // Track 0 carries the key signature checked below, and the two voices follow on tracks 1 and 2.
  // That is why the first track is 1.
  EXPECT_EQ(file.Tracks(), 3);
  EXPECT_EQ(file.DeltaTicksPerQuarterNote(), 480);
  EXPECT_EQ(file.Tempo(), 120.0);
  EXPECT_EQ(file.FirstTrack(), 1);
  // Four bars of four quarter notes are 7680 ticks. This is a lower bound, so a later end event is
  // allowed.
  EXPECT_GE(file.MaxAbsoluteTime(), 16 * 480);
  const int q = 480, h = 960;
  // GGdd|eed2|ccBB|AAG2| in G major.
  ExpectNotes(file, 1, 1,
              Line({{67, q},
                    {67, q},
                    {74, q},
                    {74, q},
                    {76, q},
                    {76, q},
                    {74, h},
                    {72, q},
                    {72, q},
                    {71, q},
                    {71, q},
                    {69, q},
                    {69, q},
                    {67, h}}));
  // G,2B,2|C2B,2|A,2G,2|D2G,2|
  ExpectNotes(file, 2, 2,
              Line({{55, h}, {59, h}, {60, h}, {59, h}, {57, h}, {55, h}, {62, h}, {55, h}}));
  bool key = false;
  for (const auto& e : file.Events()[0])
    if (auto* k = dynamic_cast<const KeySignatureEvent*>(e.get())) key = k->SharpsFlats() == 1;
  EXPECT_TRUE(key);
}

TEST_F(AbcTunes, OneVoiceInSixEightWithATempoChange) {
  MidiFile file = Read("greensleeves");
  EXPECT_EQ(file.FileFormat(), 0);
  EXPECT_EQ(file.Tracks(), 1);
  EXPECT_EQ(file.FirstTrack(), 0);
  // Q:3/8=60, then 3/8=40: a dotted quarter a second and a half, a quarter a second.
  EXPECT_EQ(file.Tempo(), 60.0);
  // Eighth, quarter, dotted eighth and sixteenth. The abc sign > lengthens one eighth and shortens
  // the next: 360 + 120 is again two eighths.
  const int e = 240, q = 480, dotted = 360, s = 120;
  // A|c2d e>fe|d2B G>AB|c2A A>^GA|B2^G E2A|
  ExpectNotes(file, 0, 1,
              Line({{69, e}, {72, q},      {74, e}, {76, dotted}, {77, s}, {76, e}, {74, q},
                    {71, e}, {67, dotted}, {69, s}, {71, e},      {72, q}, {69, e}, {69, dotted},
                    {68, s}, {69, e},      {71, q}, {68, e},      {64, q}, {69, e}}));
  std::string signature;
  for (const auto& ev : file.Events()[0])
    if (auto* t = dynamic_cast<const TimeSignatureEvent*>(ev.get())) signature = t->TimeSignature();
  EXPECT_EQ(signature, "6/8");
}

}  // namespace
