// What a read file holds: times, the melody track, the tempo, note pairs, running status.
#include <gtest/gtest.h>

#include "tests/midi/SmfBytes.hpp"

namespace {

using namespace smf;
using namespace Midi;

// The tests assemble small MIDI files byte by byte, parse them and inspect the resulting events.
// The helpers here supply ready-made track pieces, with the tempo written as three bytes, highest
// first, and As fetches one event as the class a test expects. Tables then vary one property at a
// time: how times add up across tracks, which track counts as first, which tempo wins, how notes
// are paired and what a missing status byte stands for. The last tests check decoded data and the
// lifetime of events.
Bytes Tempo(std::uint32_t us, std::uint8_t delta = 0) {
  return {delta,
          0xFF,
          0x51,
          3,
          static_cast<std::uint8_t>(us >> 16),
          static_cast<std::uint8_t>(us >> 8),
          static_cast<std::uint8_t>(us)};
}

const Bytes kNote = {0, 0x90, 60, 64, 0x60, 0x80, 60, 0};  // C4 for 96 ticks
const Bytes kName = {0, 0xFF, 0x03, 1, 'x'};

// A wrong index or class throws, which ends the test with a message instead of reading a bad
// reference. The result refers to an event of the given file, so with a temporary file it must be
// used within the same statement.
template <typename T>
const T& As(const MidiFile& file, int track, int index) {
  const auto& list = file.Events()[track];
  if (index >= static_cast<int>(list.size())) throw std::runtime_error("no such event");
  auto* e = dynamic_cast<const T*>(list[static_cast<std::size_t>(index)].get());
  if (!e) throw std::runtime_error("event of another class");
  return *e;
}

TEST(MidiFile, TimesRestartPerTrackOnlyInFormat1) {
  // Track 0 ends at tick 100. In format 1 the next track starts again from 0, so its note-on is at
  // 10 and its end at 10 + 96 = 106. In formats 0 and 2 the time runs on: 100 + 10 = 110, then
  // 206. Format 2 is thus reported as file type 1 but keeps time like format 0.
  struct Case {
    std::uint16_t format;
    std::int32_t fileType;
    std::int64_t noteOn, lastTick;
  } cases[] = {{0, 0, 110, 206}, {1, 1, 10, 106}, {2, 1, 110, 206}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.format);
    MidiFile file = Parse(File(c.format, {Cat({{100, 0xFF, 0x01, 1, 'a'}, kEnd}),
                                          Cat({{10, 0x90, 60, 64, 0x60, 0x80, 60, 0}, kEnd})}));
    EXPECT_EQ(file.FileFormat(), c.format);
    EXPECT_EQ(file.Events().MidiFileType(), c.fileType);
    EXPECT_EQ(file.Events()[0][0]->AbsoluteTime(), 100);
    EXPECT_EQ(file.Events()[1][0]->AbsoluteTime(), c.noteOn);
    // The end-of-track event, 96 ticks after the note-on, is the last tick.
    EXPECT_EQ(file.MaxAbsoluteTime(), c.lastTick);
  }
}

TEST(MidiFile, FirstTrackIsZeroOnlyWhenTrackZeroHasANoteOn) {
  const Bytes silentNoteOn = {0, 0x90, 60, 0};
  // The answer is only ever 0 or 1 here: it stays 1 when the notes begin in track 2, when there
  // are none, and even when no track 1 exists. A note-on of velocity 0 is enough to make it 0.
  struct Case {
    const char* name;
    std::vector<Bytes> tracks;
    std::int32_t firstTrack;
  } cases[] = {
      {"conductor track, notes in tracks 1 and 2",
       {Cat({Tempo(500000), kEnd}), Cat({kNote, kEnd}), Cat({kNote, kEnd})},
       1},
      {"note-on in track 0", {Cat({kNote, kEnd}), Cat({kName, kEnd})}, 0},
      {"only a velocity-0 note-on in track 0", {Cat({silentNoteOn, kEnd}), Cat({kNote, kEnd})}, 0},
      {"notes in track 2 only", {kEnd, kEnd, Cat({kNote, kEnd})}, 1},
      {"no notes at all", {Cat({kName, kEnd})}, 1},
      {"no tracks", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiFile file = Parse(File(1, c.tracks));
    EXPECT_EQ(file.FirstTrack(), c.firstTrack);
    EXPECT_EQ(file.Tracks(), static_cast<std::int32_t>(c.tracks.size()));
  }
}

TEST(MidiFile, NoTracks) {
  // With a track count of zero, the bytes after the header are left alone and cause no error.
  MidiFile file = Parse(Cat({File(1, {}), Bytes{'j', 'u', 'n', 'k'}}));
  EXPECT_EQ(file.Tracks(), 0);
  EXPECT_EQ(file.MaxAbsoluteTime(), 0);
  EXPECT_EQ(file.Tempo(), 120.0);
  EXPECT_EQ(file.FirstTrack(), 1);
}

TEST(MidiFile, TempoIsTheLastTempoEventInFileOrder) {
  // Beats per minute are 60000000 divided by the microseconds per beat, so 400000 gives 150. In
  // the last case that tempo stands at tick 0 of track 1 and still wins over the one at tick 120
  // of track 0, because position in the file decides.
  struct Case {
    const char* name;
    std::vector<Bytes> tracks;
    double tempo;
  } cases[] = {
      {"none", {Cat({kNote, kEnd})}, 120.0},
      {"500000 us is exactly 120", {Cat({Tempo(600000), Tempo(500000), kEnd})}, 120.0},
      {"120 then 90", {Cat({Tempo(500000), Tempo(666667, 100), kEnd})}, 60000000.0 / 666667},
      // Track 0's tempo comes later in time but earlier in the file.
      {"later track wins", {Cat({Tempo(500000, 120), kEnd}), Cat({Tempo(400000), kEnd})}, 150.0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Parse(File(1, c.tracks)).Tempo(), c.tempo);
  }
  // The parsed file is a temporary that lives until the end of this statement, so the value is
  // read within it.
  EXPECT_EQ(As<TempoEvent>(Parse(OneTrack(Cat({Tempo(500000), kEnd}))), 0, 0).Tempo(), 120.0);
}

TEST(MidiFile, NotePairing) {
  // Several rows leave out the repeated status byte, so "10, 60, 0" after a note-on is another
  // note-on, of velocity 0. Such an event ends a note but is itself a NoteOnEvent without a
  // partner, hence -1 and not -2. In the overlapping row the notes start at ticks 0 and 10 and the
  // ends come at 20 and 30; the earliest open note takes the first end, so both last 20 ticks.
  struct Case {
    const char* name;
    Bytes events;
    // For each event of the track: the index of the note-off it is paired with; -1 unpaired,
    // -2 not a note-on.
    std::vector<int> offOf;
  } cases[] = {
      {"note-off", {0, 0x90, 60, 64, 10, 0x80, 60, 64}, {1, -2}},
      {"velocity-0 note-on", {0, 0x90, 60, 64, 10, 60, 0}, {1, -1}},
      {"overlapping notes end in the order they began",
       {0, 0x90, 60, 64, 10, 60, 70, 10, 60, 0, 10, 60, 0},
       {2, 3, -1, -1}},
      {"other channel", {0, 0x90, 60, 64, 10, 0x81, 60, 0}, {-1, -2}},
      {"other note", {0, 0x90, 60, 64, 10, 0x80, 61, 0}, {-1, -2}},
      {"never ended", {0, 0x90, 60, 64}, {-1}},
      {"key after-touch is not a note-off",
       {0, 0x90, 60, 64, 5, 0xA0, 60, 30, 5, 0x80, 60, 0},
       {2, -2, -2}},
      {"a chord ends note by note",
       {0, 0x90, 60, 64, 0, 64, 64, 10, 64, 0, 10, 60, 0},
       {3, 2, -1, -1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiFile file = Parse(OneTrack(c.events));
    const auto& track = file.Events()[0];
    // Stops here on a mismatch, since the loop uses the same index for both lists.
    ASSERT_EQ(track.size(), c.offOf.size());
    for (std::size_t i = 0; i < track.size(); ++i) {
      SCOPED_TRACE(i);
      auto* on = dynamic_cast<const NoteOnEvent*>(track[i].get());
      if (c.offOf[i] == -2) {
        EXPECT_EQ(on, nullptr);
        continue;
      }
      ASSERT_NE(on, nullptr);
      EXPECT_EQ(on->CommandCode(), MidiCommandCode::NoteOn);
      EXPECT_EQ(on->Track(), 0);
      if (c.offOf[i] < 0) {
        EXPECT_EQ(on->OffEvent(), nullptr);
        EXPECT_EQ(on->NoteLength(), 0);
      } else {
        const auto& off = track[static_cast<std::size_t>(c.offOf[i])];
        // Compares the pointers: the partner must be the very event in the track, not an equal
        // copy.
        EXPECT_EQ(on->OffEvent(), off);
        EXPECT_EQ(on->NoteLength(), off->AbsoluteTime() - on->AbsoluteTime());
      }
    }
  }
}

TEST(MidiFile, NotesPairOnlyWithinTheirTrack) {
  // Track 1 holds a note-off for 60 but no open 60. Only a search across tracks could match it
  // with the note left open in track 0.
  MidiFile file = Parse(File(1, {{0, 0x90, 60, 64}, {0, 0x90, 62, 64, 10, 0x80, 60, 0}}));
  EXPECT_EQ(As<NoteOnEvent>(file, 0, 0).OffEvent(), nullptr);
  EXPECT_EQ(As<NoteOnEvent>(file, 1, 0).OffEvent(), nullptr);
  EXPECT_EQ(As<NoteOnEvent>(file, 1, 0).Track(), 1);
}

TEST(MidiFile, RunningStatusRepeatsWhateverCameBefore) {
  // In each row the last event has no status byte and must take over the previous one. For channel
  // messages the low four bits of the status are the channel minus 1, so 0x92 is channel 3; meta
  // and sysex events report channel 1.
  struct Case {
    const char* name;
    Bytes events;
    MidiCommandCode code;
    std::int32_t channel;
  } cases[] = {
      {"note-on", {0, 0x92, 60, 64, 0, 62, 64}, MidiCommandCode::NoteOn, 3},
      {"note-off", {0, 0x92, 60, 64, 0, 0x82, 60, 0, 0, 62, 0}, MidiCommandCode::NoteOff, 3},
      {"control change", {0, 0xB4, 7, 100, 0, 10, 64}, MidiCommandCode::ControlChange, 5},
      {"patch change", {0, 0xC5, 5, 0, 6}, MidiCommandCode::PatchChange, 6},
      {"channel after-touch", {0, 0xDF, 5, 0, 6}, MidiCommandCode::ChannelAfterTouch, 16},
      {"pitch wheel", {0, 0xE0, 0, 0x40, 0, 0x7F, 0x7F}, MidiCommandCode::PitchWheelChange, 1},
      // The data byte is read again as the meta type: 0x03, a track name.
      {"meta event", {0, 0xFF, 0x01, 1, 'a', 0, 0x03, 1, 'b'}, MidiCommandCode::MetaEvent, 1},
      {"sysex", {0, 0xF0, 1, 0xF7, 0, 2, 0xF7}, MidiCommandCode::Sysex, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MidiFile file = Parse(OneTrack(c.events));
    const auto& last = *file.Events()[0].back();
    EXPECT_EQ(last.CommandCode(), c.code);
    EXPECT_EQ(last.Channel(), c.channel);
  }
  // The indices below depend on the order of the rows above, so a row inserted among them shifts
  // these checks.
  EXPECT_EQ(As<ControlChangeEvent>(Parse(OneTrack(cases[2].events)), 0, 1).Controller(),
            MidiController::Pan);
  // Both data bytes carry seven bits, the low part first: 127 + 127 * 128 = 16383.
  EXPECT_EQ(As<PitchWheelChangeEvent>(Parse(OneTrack(cases[5].events)), 0, 1).Pitch(), 16383);
  EXPECT_EQ(As<TextEvent>(Parse(OneTrack(cases[6].events)), 0, 1).MetaEventType(),
            MetaEventType::SequenceTrackName);
  // The closing 0xF7 ends the message and is not kept as data.
  EXPECT_EQ(As<SysexEvent>(Parse(OneTrack(cases[7].events)), 0, 1).Data(), Bytes{2});
}

TEST(MidiFile, RunningStatusAfterAnEventWithoutData) {
  // The repeated timing clock reads nothing, so the 0x05 it stepped back onto is the next
  // event's delta time.
  MidiFile file = Parse(OneTrack({0, 0xF8, 0, 0x05, 0x90, 60, 64}));
  const auto& track = file.Events()[0];
  // Two clocks and the note-on: the repeated clock counts as an event of its own.
  ASSERT_EQ(track.size(), 3u);
  EXPECT_EQ(track[1]->CommandCode(), MidiCommandCode::TimingClock);
  EXPECT_EQ(track[2]->CommandCode(), MidiCommandCode::NoteOn);
  EXPECT_EQ(track[2]->AbsoluteTime(), 5);
}

TEST(MidiFile, EventData) {
  MidiFile file = Parse(OneTrack({
      0,    0xF0, 0x05, 0x7E, 0x7F, 0x09, 0x01, 0xF7,  // the length byte is data
      0,    0x90, 60,   200,                           // velocity above 127
      0,    0xFF, 0x01, 4,    'a',  0xE9, 0,    'b',   // text stops at the zero byte
      0,    0xFF, 0x60, 2,    7,    8,                 // a meta type of no class
      0,    0xFF, 0x7F, 3,    0,    0,    0x41,        // sequencer specific
      0x81, 0x00, 0xFF, 0x2F, 0,                       // delta 128
  }));
  EXPECT_EQ(As<SysexEvent>(file, 0, 0).Data(), (Bytes{0x05, 0x7E, 0x7F, 0x09, 0x01}));
  // The velocity is capped, not masked: dropping the top bit of 200 would give 72.
  EXPECT_EQ(As<NoteOnEvent>(file, 0, 1).Velocity(), 127);
  // The byte 0xE9 is read as a Latin-1 character and comes out as two bytes of UTF-8. The stored
  // length stays 4 although the text ends at the zero byte.
  EXPECT_EQ(As<TextEvent>(file, 0, 2).Text(), "a\xC3\xA9");
  EXPECT_EQ(As<TextEvent>(file, 0, 2).MetaDataLength(), 4);
  EXPECT_EQ(As<MetaEvent>(file, 0, 3).MetaEventType(), static_cast<MetaEventType>(0x60));
  EXPECT_EQ(As<MetaEvent>(file, 0, 3).Data(), (Bytes{7, 8}));
  EXPECT_EQ(As<SequencerSpecificEvent>(file, 0, 4).Data(), (Bytes{0, 0, 0x41}));
  // Seven bits per byte, with the top bit meaning that more follow: 0x81 0x00 is 1 * 128 + 0.
  EXPECT_EQ(file.Events()[0][5]->DeltaTime(), 128);
  EXPECT_EQ(file.MaxAbsoluteTime(), 128);
}

TEST(MidiFile, WithoutStrictCheckingReadingGoesOnAfterAnEarlyEndOfTrack) {
  MidiFile file = Parse(OneTrack(Cat({kEnd, kNote, kEnd})));
  // The early end marker, the note-on, its note-off and the final marker are all kept.
  EXPECT_EQ(file.Events()[0].size(), 4u);
  EXPECT_EQ(As<NoteOnEvent>(file, 0, 1).NoteLength(), 96);
}

// Events are shared objects: one that is kept lives on, with its note-off, after its file.
TEST(MidiFile, EventsOutliveTheirFile) {
  std::shared_ptr<NoteOnEvent> on;
  {
    MidiFile file = Parse(File(1, {Cat({kNote, kEnd}), Cat({kNote, kNote, kEnd})}));
    // This is the note-on of the second note in track 1. The cast shares ownership, so the event
    // survives when the file is destroyed at the closing brace.
    on = std::dynamic_pointer_cast<NoteOnEvent>(file.Events()[1][2]);
  }
  ASSERT_NE(on, nullptr);
  ASSERT_NE(on->OffEvent(), nullptr);
  // The length still needs the note-off's time, 192 - 96 ticks, so the note-on must keep its
  // partner alive as well.
  EXPECT_EQ(on->NoteLength(), 96);
  EXPECT_EQ(on->OffEvent()->NoteName(), "C4");
  EXPECT_EQ(on->Track(), 1);
}

}  // namespace
