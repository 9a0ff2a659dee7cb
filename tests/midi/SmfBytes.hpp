#pragma once
// Builds Standard MIDI File bytes for tests: header, chunks, variable-length numbers.
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "midi/MidiFile.hpp"

namespace smf {

using Bytes = std::vector<std::uint8_t>;

inline Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

inline Bytes Be32(std::uint32_t v) {
  return {static_cast<std::uint8_t>(v >> 24), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes Be16(std::uint16_t v) {
  return {static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v)};
}

inline Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

inline Bytes Chunk(const std::string& id, const Bytes& body) {
  return Cat({Text(id), Be32(static_cast<std::uint32_t>(body.size())), body});
}

inline Bytes Header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division = 480) {
  return Cat({Text("MThd"), Be32(6), Be16(format), Be16(tracks), Be16(division)});
}

inline Bytes Track(const Bytes& events) { return Chunk("MTrk", events); }

// A file of the given tracks (each a list of event bytes).
inline Bytes File(std::uint16_t format, std::vector<Bytes> tracks, std::uint16_t division = 480) {
  Bytes out = Header(format, static_cast<std::uint16_t>(tracks.size()), division);
  for (const auto& t : tracks) {
    Bytes chunk = Track(t);
    out.insert(out.end(), chunk.begin(), chunk.end());
  }
  return out;
}

// One track whose events start at byte 22 of the file.
inline Bytes OneTrack(const Bytes& events) { return File(1, {events}); }

// One track whose chunk announces 100 bytes but whose data stops after `events`: whatever is
// read beyond them fails with an index error.
inline Bytes CutTrack(const Bytes& events) {
  return Cat({Header(1, 1), Text("MTrk"), Be32(100), events});
}

inline const Bytes kEnd = {0x00, 0xFF, 0x2F, 0x00};

inline Midi::MidiFile Parse(const Bytes& bytes, bool strict = false) {
  return Midi::MidiFile::FromBytes(bytes, strict);
}

}  // namespace smf
