// The event model on its own: names, the note-off rule, pairing checks, the track collection.
#include <gtest/gtest.h>

#include "tests/midi/SmfBytes.hpp"

namespace {

using namespace Midi;
using smf::Bytes;

// These tests build events in memory and check the rules they keep by themselves, with only the
// time signature going through the parser. Tables pair each input with its expected name, text or
// error. The pairing tests tie a note-on to its note-off and check that length and note number
// follow from that link. The last test covers the collection that owns the tracks and hands out
// references to them.
TEST(MidiEvent, NoteNames) {
  // Outside percussion, the octave is the note divided by 12, minus 1: 60 gives 4 and 0 gives -1.
  // Channels 10 and 16 name drums instead, which is why note 42 is F#2 on channel 9 and Closed
  // Hi-Hat on channel 10. Drum notes without a name, here 34 and 90, fall back to their number.
  struct Case {
    std::int32_t channel, note;
    const char* name;
  } cases[] = {
      {1, 60, "C4"},
      {1, 61, "C#4"},
      {1, 69, "A4"},
      {1, 21, "A0"},
      {1, 0, "C-1"},
      {1, 127, "G9"},
      {9, 42, "F#2"},
      {10, 42, "Closed Hi-Hat"},
      {16, 35, "Acoustic Bass Drum"},
      {10, 81, "Open Triangle"},
      {10, 90, "Drum 90"},
      {16, 34, "Drum 34"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(NoteOnEvent(0, c.channel, c.note, 64).NoteName(), c.name);
    EXPECT_EQ(NoteEvent(0, c.channel, MidiCommandCode::NoteOff, c.note, 0).NoteName(), c.name);
  }
}

TEST(MidiEvent, IsNoteOff) {
  // A real note-off counts whatever its velocity; for a note-on, only velocity 0 does.
  NoteEvent off(0, 1, MidiCommandCode::NoteOff, 60, 64);
  NoteOnEvent silent(0, 1, 60, 0), sounding(0, 1, 60, 1);
  NoteEvent touch(0, 1, MidiCommandCode::KeyAfterTouch, 60, 0);
  MidiEvent clock(0, 1, MidiCommandCode::TimingClock);
  EXPECT_TRUE(MidiEvent::IsNoteOff(&off));
  EXPECT_TRUE(MidiEvent::IsNoteOff(&silent));
  EXPECT_FALSE(MidiEvent::IsNoteOff(&sounding));
  EXPECT_FALSE(MidiEvent::IsNoteOff(&touch));
  EXPECT_FALSE(MidiEvent::IsNoteOff(&clock));
  EXPECT_FALSE(MidiEvent::IsNoteOff(nullptr));
}

TEST(MidiEvent, OffEventMustEndThisNote) {
  struct Case {
    const char* name;
    std::shared_ptr<NoteEvent> off;
    const char* error;  // nullptr: accepted
  } cases[] = {
      {"empty", nullptr, "OffEvent must be a valid MIDI note off event"},
      {"sounding note-on", std::make_shared<NoteOnEvent>(9, 1, 60, 50),
       "OffEvent must be a valid MIDI note off event"},
      {"key after-touch", std::make_shared<NoteEvent>(9, 1, MidiCommandCode::KeyAfterTouch, 60, 0),
       "OffEvent must be a valid MIDI note off event"},
      // The note number is checked before the channel.
      {"other note and channel", std::make_shared<NoteEvent>(9, 2, MidiCommandCode::NoteOff, 61, 0),
       "Note Off Event must be for the same note number"},
      {"other channel", std::make_shared<NoteEvent>(9, 2, MidiCommandCode::NoteOff, 60, 0),
       "Note Off Event must be for the same channel"},
      {"note-off", std::make_shared<NoteEvent>(9, 1, MidiCommandCode::NoteOff, 60, 0), nullptr},
      {"silent note-on", std::make_shared<NoteOnEvent>(9, 1, 60, 0), nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh note for each case, so a refused event must leave it with no note-off at all.
    NoteOnEvent on(4, 1, 60, 100);
    if (!c.error) {
      on.SetOffEvent(c.off);
      EXPECT_EQ(on.OffEvent(), c.off);
      // The length is the distance between the two times: 9 - 4.
      EXPECT_EQ(on.NoteLength(), 5);
      continue;
    }
    try {
      on.SetOffEvent(c.off);
      // Reached only if nothing was thrown; without it a wrongly accepted event could pass this
      // block unnoticed.
      ADD_FAILURE() << "accepted";
    } catch (const MidiError& e) {
      EXPECT_EQ(e.Kind(), ErrorKind::Argument);
      EXPECT_STREQ(e.what(), c.error);
    }
    EXPECT_EQ(on.OffEvent(), nullptr);
  }
}

TEST(MidiEvent, RenumberingANoteOnRenumbersItsNoteOff) {
  NoteOnEvent on(0, 1, 60, 100);
  auto off = std::make_shared<NoteEvent>(10, 1, MidiCommandCode::NoteOff, 60, 0);
  on.SetOffEvent(off);
  on.SetNoteNumber(72);
  EXPECT_EQ(on.NoteNumber(), 72);
  EXPECT_EQ(off->NoteNumber(), 72);
  EXPECT_EQ(on.NoteName(), "C5");
  // The number is checked before either event is changed, so a refusal leaves the pair agreeing on
  // 72.
  for (std::int32_t bad : {128, 255, -1}) {
    SCOPED_TRACE(bad);
    EXPECT_THROW(on.SetNoteNumber(bad), ArgumentError);
    EXPECT_EQ(on.NoteNumber(), 72);
    EXPECT_EQ(off->NoteNumber(), 72);
  }
}

TEST(MidiEvent, TimeSignatureText) {
  // The denominator is stored as a power of two: 2 means 4, 3 means 8 and 5 means 32. Values 0 and
  // 6 show the text used for exponents without a name.
  struct Case {
    std::uint8_t numerator, denominator;
    const char* text;
  } cases[] = {{4, 2, "4/4"},  {3, 1, "3/2"},           {6, 3, "6/8"},
               {5, 5, "5/32"}, {2, 0, "2/Unknown (0)"}, {7, 6, "7/Unknown (6)"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    auto file = smf::Parse(smf::OneTrack({0, 0xFF, 0x58, 4, c.numerator, c.denominator, 24, 8}));
    auto& ts = dynamic_cast<const TimeSignatureEvent&>(*file.Events()[0][0]);
    EXPECT_EQ(ts.TimeSignature(), c.text);
  }
}

TEST(MidiEventCollection, TracksStayValidAsTracksAreAdded) {
  MidiEventCollection events(1, 480);
  // This reference is held across a hundred additions, so the collection must not move its tracks
  // when it grows.
  MidiEventList& first = events.AddTrack();
  first.push_back(std::make_shared<NoteOnEvent>(0, 1, 60, 100));
  for (int i = 0; i < 100; ++i) events.AddTrack();
  MidiEventList& copy = events.AddTrack(first);
  EXPECT_EQ(&events[0], &first);
  EXPECT_EQ(copy, first);
  // 1 + 100 + 1 tracks, which makes 101 the last valid index and 102 the first refused one.
  EXPECT_EQ(events.Tracks(), 102);
  EXPECT_THROW(events[102], IndexError);
  EXPECT_THROW(events[-1], IndexError);
  int n = 0;
  for (const auto& track : events) n += static_cast<int>(track.size());
  // The original track and its copy hold one event each; the hundred between them are empty.
  EXPECT_EQ(n, 2);
}

}  // namespace
