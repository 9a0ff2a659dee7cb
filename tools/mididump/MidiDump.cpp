/*
 * Turns a parsed MIDI file, or the error of a failed read, into text with one record per line.
 * Dump writes the header, then for each track its own line and one line per event in stored order.
 * Event writes the leading columns and picks the remaining fields by the event's class, handing
 * meta events on to Meta. The helpers append to one string passed down by reference, so the order
 * of calls is the order of fields in the line.
 */
#include "tools/mididump/MidiDump.hpp"

#include <charconv>
#include <cstdio>

namespace mididump {

namespace {

using namespace Midi;

// to_chars ignores the locale and adds no terminator, so the end pointer bounds the append. The
// lowest 64-bit value takes 20 characters with its sign, so 24 bytes suffice and the error code
// can be dropped.
void Num(std::string& out, std::int64_t value) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  out.append(buf, end);
}

void Field(std::string& out, const char* key, std::int64_t value) {
  out += ' ';
  out += key;
  out += '=';
  Num(out, value);
}

// Two digits a byte, high half first, without separators: bytes 0x0A 0xFF give data=0AFF, and
// empty data gives a bare data=.
void Hex(std::string& out, const std::vector<std::uint8_t>& data) {
  static const char digits[] = "0123456789ABCDEF";
  out += " data=";
  for (std::uint8_t b : data) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
}

// Printable ASCII as is; quotes, backslashes and every other character (the reader gives codes
// 0 to 255) as \xHH, so a line is always ASCII and never breaks.
void Quoted(std::string& out, const std::string& text) {
  out += " text=\"";
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned c = static_cast<unsigned char>(text[i]);
    // Folds a two-byte UTF-8 sequence back into one code: C3 A9 becomes 0xE9 and prints as \xE9.
    // The index steps over the second byte here; a lead byte at the very end has no partner and is
    // printed as its own code.
    if ((c & 0xE0) == 0xC0 && i + 1 < text.size()) {
      c = (c & 0x1F) << 6 | (static_cast<unsigned char>(text[++i]) & 0x3F);
    }
    if (c >= 0x20 && c < 0x7F && c != '"' && c != '\\') {
      out += static_cast<char>(c);
    } else {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c & 0xFF);
      out += buf;
    }
  }
  out += '"';
}

void Meta(std::string& out, const MetaEvent& meta) {
  out += " type=";
  out += Midi::ToString(meta.MetaEventType());
  Field(out, "len", meta.MetaDataLength());
  if (auto* e = dynamic_cast<const TrackSequenceNumberEvent*>(&meta)) {
    Field(out, "number", e->SequenceNumber());
  } else if (auto* e = dynamic_cast<const TextEvent*>(&meta)) {
    Quoted(out, e->Text());
  } else if (auto* e = dynamic_cast<const TempoEvent*>(&meta)) {
    Field(out, "us", e->MicrosecondsPerQuarterNote());
    char buf[32];
    // Without a precision, to_chars writes the shortest text that reads back as the same value, so
    // 120.0 prints as 120.
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, e->Tempo());
    (void)ec;
    out += " bpm=";
    out.append(buf, end);
  } else if (auto* e = dynamic_cast<const SmpteOffsetEvent*>(&meta)) {
    Field(out, "hours", e->Hours());
    Field(out, "minutes", e->Minutes());
    Field(out, "seconds", e->Seconds());
    Field(out, "frames", e->Frames());
    Field(out, "subframes", e->SubFrames());
  } else if (auto* e = dynamic_cast<const TimeSignatureEvent*>(&meta)) {
    Field(out, "numerator", e->Numerator());
    Field(out, "denominator", e->Denominator());
    Field(out, "click", e->TicksInMetronomeClick());
    Field(out, "thirty-seconds", e->No32ndNotesInQuarterNote());
  } else if (auto* e = dynamic_cast<const KeySignatureEvent*>(&meta)) {
    Field(out, "sharps-flats", e->SharpsFlats());
    Field(out, "major-minor", e->MajorMinor());
  } else if (meta.MetaEventType() != Midi::MetaEventType::EndTrack) {
    // Meta types without a branch above still show their bytes; an end-of-track event stops after
    // len.
    Hex(out, meta.Data());
  }
}

void Event(std::string& out, const MidiEvent& event) {
  out += "event ";
  Num(out, event.AbsoluteTime());
  out += ' ';
  Num(out, event.DeltaTime());
  out += ' ';
  out += Midi::ToString(event.CommandCode());
  out += ' ';
  Num(out, event.Channel());
  // Must stay ahead of the NoteEvent test: a note-on that is also a NoteEvent would match there
  // and lose its off field.
  if (auto* on = dynamic_cast<const NoteOnEvent*>(&event)) {
    Field(out, "note", on->NoteNumber());
    Field(out, "vel", on->Velocity());
    if (on->OffEvent())
      Field(out, "off", on->OffEvent()->AbsoluteTime());
    else
      out += " off=none";
  } else if (auto* note = dynamic_cast<const NoteEvent*>(&event)) {
    Field(out, "note", note->NoteNumber());
    // Key aftertouch shares the note class, so its pressure is read through Velocity() and only
    // the label differs.
    Field(out, event.CommandCode() == MidiCommandCode::KeyAfterTouch ? "pressure" : "vel",
          note->Velocity());
  } else if (auto* e = dynamic_cast<const ControlChangeEvent*>(&event)) {
    Field(out, "controller", static_cast<int>(e->Controller()));
    Field(out, "value", e->ControllerValue());
  } else if (auto* e = dynamic_cast<const PatchChangeEvent*>(&event)) {
    Field(out, "patch", e->Patch());
  } else if (auto* e = dynamic_cast<const ChannelAfterTouchEvent*>(&event)) {
    Field(out, "pressure", e->AfterTouchPressure());
  } else if (auto* e = dynamic_cast<const PitchWheelChangeEvent*>(&event)) {
    Field(out, "pitch", e->Pitch());
  } else if (auto* e = dynamic_cast<const SysexEvent*>(&event)) {
    Hex(out, e->Data());
  } else if (auto* e = dynamic_cast<const MetaEvent*>(&event)) {
    Meta(out, *e);
  }
  out += '\n';
}

}  // namespace

std::string Dump(const MidiFile& file) {
  std::string out = "header";
  Field(out, "format", file.FileFormat());
  Field(out, "tracks", file.Tracks());
  Field(out, "ticks-per-quarter-note", file.DeltaTicksPerQuarterNote());
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, file.Tempo());
  (void)ec;
  out += " tempo=";
  out.append(buf, end);
  Field(out, "last-tick", file.MaxAbsoluteTime());
  Field(out, "melody-track", file.FirstTrack());
  out += '\n';
  for (std::int32_t t = 0; t < file.Tracks(); ++t) {
    const auto& track = file.Events()[t];
    out += "track";
    // The space is appended while the argument is evaluated, so it lands before the track number,
    // which counts from 0.
    Num(out += ' ', t);
    Field(out, "events", static_cast<std::int64_t>(track.size()));
    out += '\n';
    for (const auto& event : track) Event(out, *event);
  }
  return out;
}

// A CR LF pair in the message becomes two spaces, one per character, leaving the final newline as
// the record's only one.
std::string DumpError(const MidiError& error) {
  std::string out = "error ";
  out += Midi::ToString(error.Kind());
  out += ' ';
  // Keep the record one line whatever the message holds.
  for (char c : std::string(error.what())) out += (c == '\n' || c == '\r') ? ' ' : c;
  out += '\n';
  return out;
}

}  // namespace mididump
