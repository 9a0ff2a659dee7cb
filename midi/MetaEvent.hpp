#pragma once
// Meta events (status 0xFF). Types with fixed data lengths are checked before their data is read.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiEvent.hpp"

namespace Midi {

class MetaEvent : public MidiEvent {
 public:
  std::string ToString() const override;

  Midi::MetaEventType MetaEventType() const { return metaEvent; }
  std::int32_t MetaDataLength() const { return metaDataLength; }
  // The data of types without a class of their own, and of sequencer-specific events.
  const std::vector<std::uint8_t>& Data() const { return data; }

  // Reads the type, the length and the data that follow a 0xFF status byte.
  static std::shared_ptr<MetaEvent> ReadMetaEvent(MidiReader& br);

 protected:
  MetaEvent(Midi::MetaEventType type, std::int32_t length);
  // "<time> <type>", the common start of the text forms.
  std::string Head() const;

  Midi::MetaEventType metaEvent{};
  std::int32_t metaDataLength = 0;
  std::vector<std::uint8_t> data;
};

class TrackSequenceNumberEvent final : public MetaEvent {
 public:
  TrackSequenceNumberEvent(MidiReader& br, std::int32_t length);
  std::string ToString() const override;
  std::uint16_t SequenceNumber() const { return sequenceNumber; }

 private:
  std::uint16_t sequenceNumber = 0;
};

// Types 1 to 9. The text is decoded with ByteEncoding.
class TextEvent final : public MetaEvent {
 public:
  TextEvent(MidiReader& br, Midi::MetaEventType type, std::int32_t length);
  std::string ToString() const override;
  const std::string& Text() const { return text; }

 private:
  std::string text;
};

class TempoEvent final : public MetaEvent {
 public:
  TempoEvent(MidiReader& br, std::int32_t length);
  std::string ToString() const override;
  std::int32_t MicrosecondsPerQuarterNote() const { return microsecondsPerQuarterNote; }
  // Beats per minute.
  double Tempo() const { return 60000000.0 / microsecondsPerQuarterNote; }

 private:
  std::int32_t microsecondsPerQuarterNote = 0;
};

class SmpteOffsetEvent final : public MetaEvent {
 public:
  SmpteOffsetEvent(MidiReader& br, std::int32_t length);
  std::string ToString() const override;
  std::uint8_t Hours() const { return hours; }
  std::uint8_t Minutes() const { return minutes; }
  std::uint8_t Seconds() const { return seconds; }
  std::uint8_t Frames() const { return frames; }
  std::uint8_t SubFrames() const { return subFrames; }

 private:
  std::uint8_t hours = 0, minutes = 0, seconds = 0, frames = 0, subFrames = 0;
};

class TimeSignatureEvent final : public MetaEvent {
 public:
  TimeSignatureEvent(MidiReader& br, std::int32_t length);
  std::string ToString() const override;
  std::uint8_t Numerator() const { return numerator; }
  // A power of two: 2 means quarter notes.
  std::uint8_t Denominator() const { return denominator; }
  std::uint8_t TicksInMetronomeClick() const { return ticksInMetronomeClick; }
  std::uint8_t No32ndNotesInQuarterNote() const { return no32ndNotesInQuarterNote; }
  // "3/4"; "3/Unknown (9)" for a denominator outside 1 to 5.
  std::string TimeSignature() const;

 private:
  std::uint8_t numerator = 0, denominator = 0, ticksInMetronomeClick = 0,
               no32ndNotesInQuarterNote = 0;
};

class KeySignatureEvent final : public MetaEvent {
 public:
  KeySignatureEvent(MidiReader& br, std::int32_t length);
  std::string ToString() const override;
  std::uint8_t SharpsFlats() const { return sharpsFlats; }
  std::uint8_t MajorMinor() const { return majorMinor; }

 private:
  std::uint8_t sharpsFlats = 0, majorMinor = 0;
};

class SequencerSpecificEvent final : public MetaEvent {
 public:
  SequencerSpecificEvent(MidiReader& br, std::int32_t length);
  std::string ToString() const override;
};

}  // namespace Midi
