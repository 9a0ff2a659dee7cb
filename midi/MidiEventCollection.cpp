/*
 * Holds the event lists of the tracks in a deque, numbered in the order they were added; lookups
 * through either operator[] share one range check.
 */
#include "midi/MidiEventCollection.hpp"

#include <utility>

#include "midi/MidiErrors.hpp"

namespace Midi {

MidiEventCollection::MidiEventCollection(std::int32_t midiFileType_,
                                         std::int32_t deltaTicksPerQuarterNote_)
    : midiFileType(midiFileType_), deltaTicksPerQuarterNote(deltaTicksPerQuarterNote_) {}

MidiEventList& MidiEventCollection::operator[](std::int32_t trackNumber) {
  // Borrows the const overload's check; casting const away is sound because this object is not
  // const.
  return const_cast<MidiEventList&>(std::as_const(*this)[trackNumber]);
}

const MidiEventList& MidiEventCollection::operator[](std::int32_t trackNumber) const {
  if (trackNumber < 0 || trackNumber >= Tracks())
    throw IndexError("Track " + std::to_string(trackNumber) + " out of range (" +
                     std::to_string(Tracks()) + " tracks)");
  return trackEvents[static_cast<std::size_t>(trackNumber)];
}

MidiEventList& MidiEventCollection::AddTrack() { return trackEvents.emplace_back(); }

MidiEventList& MidiEventCollection::AddTrack(const MidiEventList& initialEvents) {
  // Copies the pointers, so both lists share the same events.
  return trackEvents.emplace_back(initialEvents);
}

}  // namespace Midi
