/*
 * Turns the bytes that follow a meta status byte into typed event objects and formats those
 * objects as text. ReadMetaEvent reads the type and length and picks a class; that class's
 * constructor checks any fixed length and then takes its data from the same reader, so the order
 * of the reads is the order of the bytes. A wrong fixed length throws FormatError before the data
 * is touched. The text forms start with Head() and append decoded fields or a hex dump.
 */
#include "midi/MetaEvent.hpp"

#include <charconv>
#include <cstdio>

#include "midi/EventAllocator.hpp"
#include "midi/MidiErrors.hpp"
#include "midi/MidiReader.hpp"

namespace Midi {

namespace {

// Holds types that need no decoding: EndTrack, and those that reach the default case, such as
// MidiChannel and MidiPort. Its constructor takes the reader last, unlike the other event classes
// here.
struct PlainMetaEvent final : MetaEvent {
  PlainMetaEvent(Midi::MetaEventType type, std::int32_t length, MidiReader& br)
      : MetaEvent(type, length) {
    auto bytes = br.ReadSpan(length);
    // assign copies the bytes, so the event keeps its own data.
    data.assign(bytes.begin(), bytes.end());
  }
};

// Each byte brings its own leading space, so the result can follow Head() directly: 01 AB gives "
// 01 AB", and no bytes give an empty string.
std::string HexBytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  // Exactly a space, two hex digits and the terminator.
  char buf[4];
  for (std::uint8_t b : bytes) {
    std::snprintf(buf, sizeof buf, " %02X", b);
    text += buf;
  }
  return text;
}

std::string Num(unsigned value) { return std::to_string(value); }

}  // namespace

// The Midi:: prefix is needed because the accessor MetaEventType() hides the enum of that name
// inside the class.
MetaEvent::MetaEvent(Midi::MetaEventType type, std::int32_t length)
    : metaEvent(type), metaDataLength(length) {
  commandCode = MidiCommandCode::MetaEvent;
}

std::shared_ptr<MetaEvent> MetaEvent::ReadMetaEvent(MidiReader& br) {
  auto type = static_cast<Midi::MetaEventType>(br.ReadByte());
  // ReadVarInt yields 0 to 0x0FFFFFFF, so the length handed to the constructors is never negative.
  std::int32_t length = ReadVarInt(br);
  switch (type) {
    case Midi::MetaEventType::TrackSequenceNumber:
      return detail::MakeEvent<TrackSequenceNumberEvent>(br, length);
    case Midi::MetaEventType::TextEvent:
    case Midi::MetaEventType::Copyright:
    case Midi::MetaEventType::SequenceTrackName:
    case Midi::MetaEventType::TrackInstrumentName:
    case Midi::MetaEventType::Lyric:
    case Midi::MetaEventType::Marker:
    case Midi::MetaEventType::CuePoint:
    case Midi::MetaEventType::ProgramName:
    case Midi::MetaEventType::DeviceName:
      // One class serves these nine types, so the type is passed along to keep them apart.
      return detail::MakeEvent<TextEvent>(br, type, length);
    case Midi::MetaEventType::EndTrack:
      if (length != 0) throw FormatError("End track length");
      return detail::MakeEvent<PlainMetaEvent>(type, length, br);
    case Midi::MetaEventType::SetTempo:
      return detail::MakeEvent<TempoEvent>(br, length);
    case Midi::MetaEventType::SmpteOffset:
      return detail::MakeEvent<SmpteOffsetEvent>(br, length);
    case Midi::MetaEventType::TimeSignature:
      return detail::MakeEvent<TimeSignatureEvent>(br, length);
    case Midi::MetaEventType::KeySignature:
      return detail::MakeEvent<KeySignatureEvent>(br, length);
    case Midi::MetaEventType::SequencerSpecific:
      return detail::MakeEvent<SequencerSpecificEvent>(br, length);
    default:
      // The declared length lets an unknown type be consumed whole, so reading can go on with the
      // event after it.
      return detail::MakeEvent<PlainMetaEvent>(type, length, br);
  }
}

std::string MetaEvent::Head() const {
  return std::to_string(absoluteTime) + " " + Midi::ToString(metaEvent);
}

std::string MetaEvent::ToString() const { return Head() + HexBytes(data); }

TrackSequenceNumberEvent::TrackSequenceNumberEvent(MidiReader& br, std::int32_t length)
    : MetaEvent(Midi::MetaEventType::TrackSequenceNumber, length) {
  if (length != 2) throw FormatError("Invalid sequence number length");
  // Separate statements fix the order of the two reads, which a single expression would leave
  // unspecified. The high byte comes first: 01 02 gives 258.
  std::uint8_t high = br.ReadByte();
  std::uint8_t low = br.ReadByte();
  sequenceNumber = static_cast<std::uint16_t>(high << 8 | low);
}

std::string TrackSequenceNumberEvent::ToString() const {
  return Head() + " " + Num(sequenceNumber);
}

TextEvent::TextEvent(MidiReader& br, Midi::MetaEventType type, std::int32_t length)
    : MetaEvent(type, length), text(ByteEncoding::Instance().GetString(br.ReadSpan(length))) {}

std::string TextEvent::ToString() const { return Head() + " " + text; }

TempoEvent::TempoEvent(MidiReader& br, std::int32_t length)
    : MetaEvent(Midi::MetaEventType::SetTempo, length) {
  if (length != 3) throw FormatError("Invalid tempo length");
  // A big-endian 24-bit value: 07 A1 20 gives 500000, which Tempo() turns into 120.
  std::int32_t value = br.ReadByte() << 16;
  value |= br.ReadByte() << 8;
  value |= br.ReadByte();
  // A zero would make the tempo infinite, and every time computed from it with it.
  if (value == 0) throw FormatError("Invalid tempo: 0 microseconds per quarter note");
  microsecondsPerQuarterNote = value;
}

std::string TempoEvent::ToString() const {
  char buf[32];
  // to_chars ignores the locale, writes the shortest digits that read back as the same double and
  // adds no terminator, hence the string built from buf to end. 500000 prints as "120bpm
  // (500000)".
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, Tempo());
  (void)ec;
  return Head() + " " + std::string(buf, end) + "bpm (" +
         std::to_string(microsecondsPerQuarterNote) + ")";
}

SmpteOffsetEvent::SmpteOffsetEvent(MidiReader& br, std::int32_t length)
    : MetaEvent(Midi::MetaEventType::SmpteOffset, length) {
  if (length != 5)
    throw FormatError("Invalid SMPTE Offset length: Got " + std::to_string(length) +
                      ", expected 5");
  hours = br.ReadByte();
  minutes = br.ReadByte();
  seconds = br.ReadByte();
  frames = br.ReadByte();
  subFrames = br.ReadByte();
}

std::string SmpteOffsetEvent::ToString() const {
  return Head() + " " + Num(hours) + ":" + Num(minutes) + ":" + Num(seconds) + ":" + Num(frames) +
         ":" + Num(subFrames);
}

TimeSignatureEvent::TimeSignatureEvent(MidiReader& br, std::int32_t length)
    : MetaEvent(Midi::MetaEventType::TimeSignature, length) {
  if (length != 4)
    throw FormatError("Invalid time signature length: Got " + std::to_string(length) +
                      ", expected 4");
  numerator = br.ReadByte();
  denominator = br.ReadByte();
  ticksInMetronomeClick = br.ReadByte();
  no32ndNotesInQuarterNote = br.ReadByte();
}

std::string TimeSignatureEvent::TimeSignature() const {
  std::string den;
  // The stored byte is an exponent: 3 gives 1 << 3, so the bytes 6 and 3 read as "6/8". Outside 1
  // to 5 the raw byte is shown instead.
  if (denominator >= 1 && denominator <= 5)
    den = Num(1u << denominator);
  else
    den = "Unknown (" + Num(denominator) + ")";
  return Num(numerator) + "/" + den;
}

std::string TimeSignatureEvent::ToString() const {
  return Head() + " " + TimeSignature() + " TicksInClick:" + Num(ticksInMetronomeClick) +
         " 32ndsInQuarterNote:" + Num(no32ndNotesInQuarterNote);
}

KeySignatureEvent::KeySignatureEvent(MidiReader& br, std::int32_t length)
    : MetaEvent(Midi::MetaEventType::KeySignature, length) {
  if (length != 2) throw FormatError("Invalid key signature length");
  sharpsFlats = br.ReadByte();
  majorMinor = br.ReadByte();
}

std::string KeySignatureEvent::ToString() const {
  return Head() + " " + Num(sharpsFlats) + " " + Num(majorMinor);
}

SequencerSpecificEvent::SequencerSpecificEvent(MidiReader& br, std::int32_t length)
    : MetaEvent(Midi::MetaEventType::SequencerSpecific, length) {
  auto bytes = br.ReadSpan(length);
  data.assign(bytes.begin(), bytes.end());
}

std::string SequencerSpecificEvent::ToString() const { return Head() + HexBytes(data); }

}  // namespace Midi
