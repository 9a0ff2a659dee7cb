#pragma once
// A Standard MIDI File read into tracks of timed events, with note-ons paired to their
// note-offs, the tempo, the last tick and the melody track. Malformed files raise a MidiError.
#include <cstdint>
#include <span>
#include <string>

#include "midi/MetaEvent.hpp"
#include "midi/MidiErrors.hpp"
#include "midi/MidiEvent.hpp"
#include "midi/MidiEventCollection.hpp"
#include "midi/MidiReader.hpp"

namespace Midi {

class MidiFile {
 public:
  // Reads the resource at `filename` (a path without extension) through the resource loader.
  MidiFile(const std::string& filename, bool strictChecking);
  explicit MidiFile(const std::string& filename) : MidiFile(filename, false) {}
  // Reads bytes held in memory: tests, fuzzing and files the user opens.
  static MidiFile FromBytes(std::span<const std::uint8_t> bytes, bool strictChecking = false);

  const MidiEventCollection& Events() const { return events; }
  MidiEventCollection& Events() { return events; }
  std::int32_t Tracks() const { return events.Tracks(); }
  std::uint16_t FileFormat() const { return fileFormat; }
  std::uint16_t DeltaTicksPerQuarterNote() const { return deltaTicksPerQuarterNote; }
  bool StrictChecking() const { return strictChecking; }
  // The largest absolute time of any event in any track.
  std::int64_t MaxAbsoluteTime() const { return maxAbsoluteTime; }
  // Beats per minute: the last tempo event in file order, else 120. Playback may replace it.
  double Tempo() const { return tempo; }
  void SetTempo(double value) { tempo = value; }
  // 0 when track 0 holds a note-on, else 1.
  std::int32_t FirstTrack() const { return firstTrack; }

  // A header line, then one line per event, track by track.
  std::string ToString() const;

  static std::uint32_t SwapUInt32(std::uint32_t i);
  static std::uint16_t SwapUInt16(std::uint16_t i);

 private:
  MidiFile(std::span<const std::uint8_t> bytes, bool strictChecking, int);
  void Load(std::span<const std::uint8_t> bytes);

  MidiEventCollection events{1, 0};
  std::uint16_t fileFormat = 0;
  std::uint16_t deltaTicksPerQuarterNote = 0;
  bool strictChecking = false;
  std::int64_t maxAbsoluteTime = 0;
  double tempo = 120.0;
  std::int32_t firstTrack = 1;
};

}  // namespace Midi
