// libFuzzer entry for the MIDI reader. Any input must either read or fail with a MidiError;
// anything else (another exception, a crash, a sanitizer report, a leak) is a finding. A file
// that reads must also hold together, and strict reading must never accept more than lenient.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <span>
#include <string>

#include "midi/MidiFile.hpp"
#include "tools/mididump/MidiDump.hpp"

namespace {

// Unlike assert, this also works in builds with NDEBUG; the abort makes libFuzzer report the input
// that broke the rule.
void Check(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "invariant broken: %s\n", what);
    std::abort();
  }
}

void CheckModel(const Midi::MidiFile& file) {
  Check(file.FirstTrack() == 0 || file.FirstTrack() == 1, "melody track is 0 or 1");
  Check(file.DeltaTicksPerQuarterNote() > 0, "ticks per quarter note");
  // NaN fails both comparisons and infinity the second, so the range alone proves the tempo
  // finite.
  Check(file.Tempo() > 0 && file.Tempo() <= 60000000.0, "tempo is finite and positive");
  for (std::int32_t t = 0; t < file.Tracks(); ++t) {
    // Starting from 0 also rejects a negative time on a track's first event; equal times pass.
    std::int64_t previous = 0;
    for (const auto& event : file.Events()[t]) {
      Check(event != nullptr, "no empty events");
      Check(event->AbsoluteTime() >= previous, "times never go back within a track");
      Check(event->AbsoluteTime() <= file.MaxAbsoluteTime(), "last tick is the largest");
      previous = event->AbsoluteTime();
      Check(event->Channel() >= 1 && event->Channel() <= 16, "channel 1 to 16");
      if (auto* on = dynamic_cast<const Midi::NoteOnEvent*>(event.get())) {
        Check(on->Track() == t, "note-on knows its track");
        Check(on->NoteNumber() >= 0 && on->NoteNumber() < 128, "note number");
        Check(on->Velocity() >= 0 && on->Velocity() < 128, "velocity");
        Check(!on->NoteName().empty(), "note name");
        // A note-on may have no partner, so the pairing rules apply only when there is one.
        if (const auto& off = on->OffEvent()) {
          Check(Midi::MidiEvent::IsNoteOff(off.get()), "paired with a note-off");
          Check(off->NoteNumber() == on->NoteNumber() && off->Channel() == on->Channel(),
                "paired with the same note and channel");
          Check(on->NoteLength() >= 0, "note-off comes after its note-on");
          Check(on->Velocity() > 0, "only sounding notes are paired");
        }
      }
      Check(!event->ToString().empty(), "text form");
    }
  }
}

// Gives the dump of a file that reads, or nullopt on a MidiError. Any other exception passes
// through uncaught and ends the run as a finding. ToString() is called just to exercise it; its
// result is dropped.
std::optional<std::string> Read(std::span<const std::uint8_t> bytes, bool strict) {
  try {
    Midi::MidiFile file = Midi::MidiFile::FromBytes(bytes, strict);
    CheckModel(file);
    (void)file.ToString();
    return mididump::Dump(file);
  } catch (const Midi::MidiError& e) {
    Check(*e.what() != '\0', "errors carry a message");
    return std::nullopt;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::span<const std::uint8_t> bytes(data, size);
  auto lenient = Read(bytes, false);
  auto strict = Read(bytes, true);
  // A strict success needs a lenient one with an identical dump: nullopt differs from any string,
  // so a lenient failure breaks the rule too. The reverse, lenient reading and strict failing, is
  // allowed.
  if (strict)
    Check(lenient == strict, "a strict read is also a lenient read, with the same result");
  return 0;
}
