#pragma once
// The tracks of a MIDI file: one list of events per track, in file order.
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "midi/MidiEvent.hpp"

namespace Midi {

using MidiEventList = std::vector<std::shared_ptr<MidiEvent>>;

class MidiEventCollection {
 public:
  // midiFileType: 0 for a format-0 file, 1 for any other.
  MidiEventCollection(std::int32_t midiFileType, std::int32_t deltaTicksPerQuarterNote);

  std::int32_t MidiFileType() const { return midiFileType; }
  std::int32_t DeltaTicksPerQuarterNote() const { return deltaTicksPerQuarterNote; }
  std::int32_t Tracks() const { return static_cast<std::int32_t>(trackEvents.size()); }

  // The track's event list; an index error outside 0 to Tracks() - 1.
  MidiEventList& operator[](std::int32_t trackNumber);
  const MidiEventList& operator[](std::int32_t trackNumber) const;

  // Appends a track (a copy of initialEvents when given) and returns it. Lists returned earlier
  // stay valid.
  MidiEventList& AddTrack();
  MidiEventList& AddTrack(const MidiEventList& initialEvents);

  auto begin() const { return trackEvents.begin(); }
  auto end() const { return trackEvents.end(); }
  auto begin() { return trackEvents.begin(); }
  auto end() { return trackEvents.end(); }

 private:
  std::deque<MidiEventList> trackEvents;
  std::int32_t midiFileType = 1;
  std::int32_t deltaTicksPerQuarterNote = 0;
};

}  // namespace Midi
