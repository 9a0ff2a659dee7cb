/*
 * Implements the rules and text forms of MIDI events: range checks on channels, notes and
 * velocities, the link between a note-on and its note-off, and the decoding of variable-length
 * numbers and sysex data. Text is built in layers, with MidiEvent::ToString giving time, command
 * and channel and the derived classes appending their own fields. A NoteOnEvent shares ownership
 * of its off event and derives its length from the two absolute times, so a length is available
 * only once SetOffEvent has accepted a partner. The enum names used in the text come from the
 * ToString overloads at the end.
 */
#include "midi/MidiEvent.hpp"

#include <algorithm>
#include <cstdio>

#include "midi/EventAllocator.hpp"
#include "midi/MetaEvent.hpp"
#include "midi/MidiErrors.hpp"
#include "midi/MidiReader.hpp"

namespace Midi {

namespace {

// The mask keeps the output at two digits whatever is passed in: 0x0A gives "0A" and 0x1FF gives
// "FF".
std::string Hex2(unsigned value) {
  char buf[8];
  std::snprintf(buf, sizeof buf, "%02X", value & 0xFFu);
  return buf;
}

// The test relies on the numeric order of MidiCommandCode: NoteOff (0x80) to PitchWheelChange
// (0xE0) carry a channel, while Sysex (0xF0) and above do not. A new enumerator must stay on the
// right side of 0xF0.
bool IsChannelMessage(MidiCommandCode code) { return static_cast<std::uint8_t>(code) < 0xF0; }

// General MIDI Level 1 percussion key map, notes 35 to 81.
constexpr const char* kPercussion[] = {"Acoustic Bass Drum",
                                       "Bass Drum 1",
                                       "Side Stick",
                                       "Acoustic Snare",
                                       "Hand Clap",
                                       "Electric Snare",
                                       "Low Floor Tom",
                                       "Closed Hi-Hat",
                                       "High Floor Tom",
                                       "Pedal Hi-Hat",
                                       "Low Tom",
                                       "Open Hi-Hat",
                                       "Low-Mid Tom",
                                       "Hi-Mid Tom",
                                       "Crash Cymbal 1",
                                       "High Tom",
                                       "Ride Cymbal 1",
                                       "Chinese Cymbal",
                                       "Ride Bell",
                                       "Tambourine",
                                       "Splash Cymbal",
                                       "Cowbell",
                                       "Crash Cymbal 2",
                                       "Vibraslap",
                                       "Ride Cymbal 2",
                                       "Hi Bongo",
                                       "Low Bongo",
                                       "Mute Hi Conga",
                                       "Open Hi Conga",
                                       "Low Conga",
                                       "High Timbale",
                                       "Low Timbale",
                                       "High Agogo",
                                       "Low Agogo",
                                       "Cabasa",
                                       "Maracas",
                                       "Short Whistle",
                                       "Long Whistle",
                                       "Short Guiro",
                                       "Long Guiro",
                                       "Claves",
                                       "Hi Wood Block",
                                       "Low Wood Block",
                                       "Mute Cuica",
                                       "Open Cuica",
                                       "Mute Triangle",
                                       "Open Triangle"};
// The note number of the first table entry. Subtracting it turns a note into an index, so 35
// becomes 0 and 81 becomes 46.
constexpr int kFirstPercussion = 35;
// Derived from the table, 47 entries at present, so that the range check in NoteName follows when
// names are added at the end.
constexpr int kPercussionCount = sizeof kPercussion / sizeof kPercussion[0];

// Shared by the NoteEvent constructor and NoteEvent::SetNoteNumber, so both enforce the same range
// and report it with the same message. It takes the full 32-bit value, so an out-of-range number
// is seen before it is stored.
void CheckNoteNumber(std::int32_t value) {
  // Negative numbers are refused too: they would index outside the name table.
  if (value < 0 || value > 127) throw ArgumentError("Note number must be in the range 0-127");
}

}  // namespace

// ---- MidiEvent

MidiEvent::MidiEvent(std::int64_t absoluteTime_, std::int32_t channel_,
                     MidiCommandCode commandCode_)
    : commandCode(commandCode_), channel(channel_), absoluteTime(absoluteTime_) {
  // Channels are counted from 1 here, while the low four bits of a status byte count from 0.
  // Channel 0 is therefore an error, and 16 is the highest value accepted.
  if (channel_ < 1 || channel_ > 16)
    throw ArgumentError("Channel must be 1-16 (Got " + std::to_string(channel_) + ")");
}

// Builds the common start of the event texts in this file, for example "480 NoteOn Ch: 1". Derived
// classes call it and append to the result, so a change of format here shows up in their output
// too.
std::string MidiEvent::ToString() const {
  // The Midi:: prefix reaches the free functions; without it the member ToString, which takes no
  // argument, would hide them.
  std::string text = std::to_string(absoluteTime) + " " + Midi::ToString(commandCode);
  // Sysex and the other commands from 0xF0 up are printed without a channel, since it has no
  // meaning for them.
  if (IsChannelMessage(commandCode)) text += " Ch: " + std::to_string(Channel());
  return text;
}

// Decodes a number stored in groups of seven bits, highest group first, where a set top bit means
// that another byte follows. For 81 48 the first byte leaves 1, and the second gives (1 << 7) |
// 0x48 = 200. MetaEvent uses it for data lengths.
std::int32_t MidiEvent::ReadVarInt(MidiReader& mr) {
  std::int32_t value = 0;
  // Four bytes of seven bits make 28 bits, so the largest result is 0x0FFFFFFF. That keeps the
  // value non-negative and the shift within int32_t; a fifth byte could break both.
  for (int n = 0; n < 4; ++n) {
    std::uint8_t b = mr.ReadByte();
    // The mask drops the continuation bit, which would otherwise end up as part of the number.
    value = (value << 7) | (b & 0x7F);
    if ((b & 0x80) == 0) return value;
  }
  // Reached when the fourth byte still announces another one. Those four bytes have been consumed
  // by then, so the reader does not stand where the number began.
  throw FormatError("Invalid Var Int");
}

// Recognises both ways to end a note: a NoteOff command, and a NoteOn with velocity 0. SetOffEvent
// uses it to decide what may be paired with a note-on.
bool MidiEvent::IsNoteOff(const MidiEvent* midiEvent) {
  // Null counts as "not a note off", which lets SetOffEvent reject a null pointer through this
  // same test.
  if (!midiEvent) return false;
  if (midiEvent->commandCode == MidiCommandCode::NoteOff) return true;
  if (midiEvent->commandCode == MidiCommandCode::NoteOn) {
    // The velocity belongs to NoteEvent, not to the base class. An event that has the NoteOn
    // command but is not a NoteEvent fails the cast and gives false.
    auto note = dynamic_cast<const NoteEvent*>(midiEvent);
    return note && note->Velocity() == 0;
  }
  return false;
}

// ---- NoteEvent

const std::array<std::string, 12> NoteEvent::NoteNames = {"C",  "C#", "D",  "D#", "E",  "F",
                                                          "F#", "G",  "G#", "A",  "A#", "B"};

// The base constructor runs first, so with several bad arguments the channel is reported before
// the note number, and the note number before the velocity. An exception from any of these checks
// means that no event is created.
NoteEvent::NoteEvent(std::int64_t absoluteTime_, std::int32_t channel_,
                     MidiCommandCode commandCode_, std::int32_t noteNumber_, std::int32_t velocity_)
    : MidiEvent(absoluteTime_, channel_, commandCode_) {
  // Both checks use the 32-bit parameters and come before the assignments, so only values from 0
  // to 127 are stored below.
  CheckNoteNumber(noteNumber_);
  if (velocity_ < 0 || velocity_ > 127) throw ArgumentError("Velocity must be in the range 0-127");
  noteNumber = noteNumber_;
  velocity = velocity_;
}

void NoteEvent::SetNoteNumber(std::int32_t value) {
  // Checked before the assignment, so a refused value leaves the old note number in place.
  CheckNoteNumber(value);
  noteNumber = value;
}

// Names the note by channel: percussion channels use the drum table, others a pitch name with its
// octave. The name is worked out on each call, so it follows later changes of note or channel.
std::string NoteEvent::NoteName() const {
  std::int32_t ch = Channel();
  std::int32_t note = NoteNumber();
  // Channels 10 and 16 are both treated as percussion, counted from 1 as in the MidiEvent
  // constructor.
  if (ch == 10 || ch == 16) {
    // Both bounds are needed, since valid note numbers run from 0 to 127 but the table covers only
    // 35 to 81. Note 36 takes index 1, "Bass Drum 1".
    if (note >= kFirstPercussion && note < kFirstPercussion + kPercussionCount)
      return kPercussion[note - kFirstPercussion];
    // Notes without a table entry keep their number: 34 gives "Drum 34".
    return "Drum " + std::to_string(note);
  }
  // The remainder picks the pitch and the quotient the octave, with one subtracted so that note 60
  // is "C4" (60 % 12 = 0, 60 / 12 - 1 = 4). The lowest note, 0, becomes "C-1" and the highest,
  // 127, becomes "G9". The index stays inside NoteNames because note numbers are not negative.
  return NoteNames[static_cast<std::size_t>(note % 12)] + std::to_string(note / 12 - 1);
}

std::string NoteEvent::ToString() const {
  // For KeyAfterTouch the velocity field holds the key pressure, so the same number gets a
  // different label.
  const char* label = commandCode == MidiCommandCode::KeyAfterTouch ? " Pressure:" : " Vel:";
  return MidiEvent::ToString() + " " + NoteName() + label + std::to_string(velocity);
}

// ---- NoteOnEvent

NoteOnEvent::NoteOnEvent(std::int64_t absoluteTime_, std::int32_t channel_,
                         std::int32_t noteNumber_, std::int32_t velocity_)
    : NoteEvent(absoluteTime_, channel_, MidiCommandCode::NoteOn, noteNumber_, velocity_) {}

// Keeps the pair on one note number, the rule that SetOffEvent checks when the two are linked. If
// only this event changed, the note-on and its note-off would name different notes.
void NoteOnEvent::SetNoteNumber(std::int32_t value) {
  // This call goes first because it validates: if it throws, neither this event nor the partner
  // has changed.
  NoteEvent::SetNoteNumber(value);
  // The partner is held by shared_ptr, so other holders of the off event see the new number as
  // well.
  if (offEvent) offEvent->SetNoteNumber(value);
}

// Links this note-on to the event that ends it. The partner must be a note off in the sense of
// IsNoteOff, which includes a NoteOn with velocity 0, and must match in note number and channel. A
// failed check throws and leaves the previous partner in place. The times are not compared here.
void NoteOnEvent::SetOffEvent(std::shared_ptr<NoteEvent> value) {
  // This must stay the first check: IsNoteOff returns false for null, so the lines below can
  // dereference value.
  if (!IsNoteOff(value.get())) throw ArgumentError("OffEvent must be a valid MIDI note off event");
  if (value->NoteNumber() != NoteNumber())
    throw ArgumentError("Note Off Event must be for the same note number");
  if (value->Channel() != Channel())
    throw ArgumentError("Note Off Event must be for the same channel");
  // Stored only after the three checks have passed. Moving hands over the caller's reference
  // without another change of the count.
  offEvent = std::move(value);
}

// Computed on each call from the two absolute times, so it follows later changes to either event.
// A start at 960 and an end at 1440 give 480. Without a partner the result is 0, which is also the
// length when both times are equal; ToString tests offEvent itself to tell the two apart.
std::int32_t NoteOnEvent::NoteLength() const {
  if (!offEvent) return 0;
  // Saturate rather than wrap: a note of more than 2^31 ticks stays long.
  std::int64_t length = offEvent->AbsoluteTime() - absoluteTime;
  // The comparison is made in 64 bits, before the cast narrows the value.
  if (length > INT32_MAX) return INT32_MAX;
  // The difference is negative when the off event has the earlier time, so the lower end needs a
  // limit as well.
  if (length < INT32_MIN) return INT32_MIN;
  return static_cast<std::int32_t>(length);
}

// Distinguishes three cases: a linked note shows its length, an unlinked one with a velocity shows
// "Len: none", and an unlinked one with velocity 0 shows neither.
std::string NoteOnEvent::ToString() const {
  std::string text = NoteEvent::ToString();
  if (offEvent) return text + " Len: " + std::to_string(NoteLength());
  // Velocity 0 makes the event a note off by the rule in IsNoteOff, so a missing partner is not
  // reported for it.
  if (velocity > 0) return text + " Len: none";
  return text;
}

// ---- channel events

std::string ControlChangeEvent::ToString() const {
  // A controller with an enumerator prints by name, as in "Controller MainVolume Value 100"; one
  // without prints as its number, as in "Controller 3 Value 64".
  return MidiEvent::ToString() + " Controller " + Midi::ToString(controller) + " Value " +
         std::to_string(controllerValue);
}

// Patch numbers count from 0, so 0 is "Acoustic Grand Piano" and 127 is "Gunshot". Numbers outside
// the table are not an error but give a text such as "Patch 128".
std::string PatchChangeEvent::GetPatchName(std::int32_t patchNumber) {
  // The check must come before the cast to size_t below, which would turn a negative number into a
  // huge index.
  if (patchNumber < 0 || patchNumber > 127) return "Patch " + std::to_string(patchNumber);
  return patchNames[static_cast<std::size_t>(patchNumber)];
}

std::string PatchChangeEvent::ToString() const {
  return MidiEvent::ToString() + " " + GetPatchName(patch);
}

// The position in this array is the patch number, so the order must not change: "Violin" is entry
// 40 because forty names precede it. The size is fixed at 128, which is what the bounds in
// GetPatchName rely on. Leaving out a name would still compile, but it would shift the later names
// down by one and leave an empty string at the end.
const std::array<std::string, 128> PatchChangeEvent::patchNames = {"Acoustic Grand Piano",
                                                                   "Bright Acoustic Piano",
                                                                   "Electric Grand Piano",
                                                                   "Honky-tonk Piano",
                                                                   "Electric Piano 1",
                                                                   "Electric Piano 2",
                                                                   "Harpsichord",
                                                                   "Clavinet",
                                                                   "Celesta",
                                                                   "Glockenspiel",
                                                                   "Music Box",
                                                                   "Vibraphone",
                                                                   "Marimba",
                                                                   "Xylophone",
                                                                   "Tubular Bells",
                                                                   "Dulcimer",
                                                                   "Drawbar Organ",
                                                                   "Percussive Organ",
                                                                   "Rock Organ",
                                                                   "Church Organ",
                                                                   "Reed Organ",
                                                                   "Accordion",
                                                                   "Harmonica",
                                                                   "Tango Accordion",
                                                                   "Acoustic Guitar (nylon)",
                                                                   "Acoustic Guitar (steel)",
                                                                   "Electric Guitar (jazz)",
                                                                   "Electric Guitar (clean)",
                                                                   "Electric Guitar (muted)",
                                                                   "Overdriven Guitar",
                                                                   "Distortion Guitar",
                                                                   "Guitar Harmonics",
                                                                   "Acoustic Bass",
                                                                   "Electric Bass (finger)",
                                                                   "Electric Bass (pick)",
                                                                   "Fretless Bass",
                                                                   "Slap Bass 1",
                                                                   "Slap Bass 2",
                                                                   "Synth Bass 1",
                                                                   "Synth Bass 2",
                                                                   "Violin",
                                                                   "Viola",
                                                                   "Cello",
                                                                   "Contrabass",
                                                                   "Tremolo Strings",
                                                                   "Pizzicato Strings",
                                                                   "Orchestral Harp",
                                                                   "Timpani",
                                                                   "String Ensemble 1",
                                                                   "String Ensemble 2",
                                                                   "Synth Strings 1",
                                                                   "Synth Strings 2",
                                                                   "Choir Aahs",
                                                                   "Voice Oohs",
                                                                   "Synth Voice",
                                                                   "Orchestra Hit",
                                                                   "Trumpet",
                                                                   "Trombone",
                                                                   "Tuba",
                                                                   "Muted Trumpet",
                                                                   "French Horn",
                                                                   "Brass Section",
                                                                   "Synth Brass 1",
                                                                   "Synth Brass 2",
                                                                   "Soprano Sax",
                                                                   "Alto Sax",
                                                                   "Tenor Sax",
                                                                   "Baritone Sax",
                                                                   "Oboe",
                                                                   "English Horn",
                                                                   "Bassoon",
                                                                   "Clarinet",
                                                                   "Piccolo",
                                                                   "Flute",
                                                                   "Recorder",
                                                                   "Pan Flute",
                                                                   "Blown Bottle",
                                                                   "Shakuhachi",
                                                                   "Whistle",
                                                                   "Ocarina",
                                                                   "Lead 1 (square)",
                                                                   "Lead 2 (sawtooth)",
                                                                   "Lead 3 (calliope)",
                                                                   "Lead 4 (chiff)",
                                                                   "Lead 5 (charang)",
                                                                   "Lead 6 (voice)",
                                                                   "Lead 7 (fifths)",
                                                                   "Lead 8 (bass + lead)",
                                                                   "Pad 1 (new age)",
                                                                   "Pad 2 (warm)",
                                                                   "Pad 3 (polysynth)",
                                                                   "Pad 4 (choir)",
                                                                   "Pad 5 (bowed)",
                                                                   "Pad 6 (metallic)",
                                                                   "Pad 7 (halo)",
                                                                   "Pad 8 (sweep)",
                                                                   "FX 1 (rain)",
                                                                   "FX 2 (soundtrack)",
                                                                   "FX 3 (crystal)",
                                                                   "FX 4 (atmosphere)",
                                                                   "FX 5 (brightness)",
                                                                   "FX 6 (goblins)",
                                                                   "FX 7 (echoes)",
                                                                   "FX 8 (sci-fi)",
                                                                   "Sitar",
                                                                   "Banjo",
                                                                   "Shamisen",
                                                                   "Koto",
                                                                   "Kalimba",
                                                                   "Bagpipe",
                                                                   "Fiddle",
                                                                   "Shanai",
                                                                   "Tinkle Bell",
                                                                   "Agogo",
                                                                   "Steel Drums",
                                                                   "Woodblock",
                                                                   "Taiko Drum",
                                                                   "Melodic Tom",
                                                                   "Synth Drum",
                                                                   "Reverse Cymbal",
                                                                   "Guitar Fret Noise",
                                                                   "Breath Noise",
                                                                   "Seashore",
                                                                   "Bird Tweet",
                                                                   "Telephone Ring",
                                                                   "Helicopter",
                                                                   "Applause",
                                                                   "Gunshot"};

// The pressure applies to the whole channel, so unlike KeyAfterTouch there is no note name in the
// text.
std::string ChannelAfterTouchEvent::ToString() const {
  return MidiEvent::ToString() + " " + std::to_string(afterTouchPressure);
}

// Shows the raw value and then its distance from the centre, 0x2000 or 8192. A centred wheel
// prints "Pitch 8192 (0)", and 16383 prints "Pitch 16383 (8191)".
std::string PitchWheelChangeEvent::ToString() const {
  return MidiEvent::ToString() + " Pitch " + std::to_string(pitch) + " (" +
         std::to_string(pitch - 0x2000) + ")";
}

// Takes the bytes up to the next 0xF7 as data. No length is read first, so that terminator alone
// decides where the event ends.
SysexEvent::SysexEvent(EventKey key, std::int32_t deltaTime_, MidiReader& br)
    : MidiEvent(key, MidiCommandCode::Sysex, 1, deltaTime_) {
  // Find the end first so that the data is allocated once, never beyond the file.
  std::int32_t end = br.Find(0xF7);
  // A negative result means that no terminator was found. The code below relies on this call not
  // returning, since end - br.Position() would then be negative as well.
  if (end < 0) br.ThrowOutOfRange(std::max(br.Position(), br.Size()));
  // end is a position in the same terms as br.Position(), so the difference is the number of bytes
  // before the terminator. From position 10 with 0xF7 at 14, that is 4 bytes; it is 0 when the
  // terminator comes at once.
  auto bytes = br.ReadSpan(end - br.Position());
  data.assign(bytes.begin(), bytes.end());
  // Consumes the 0xF7, which is not part of data. Left unread, it would be taken for the start of
  // the next event.
  br.ReadByte();
}

// Puts the byte count before the dump, as in "0 Sysex 2 bytes 7E 09". Empty data ends the text
// after "0 bytes".
std::string SysexEvent::ToString() const {
  std::string text = MidiEvent::ToString() + " " + std::to_string(data.size()) + " bytes";
  for (std::uint8_t b : data) text += " " + Hex2(b);
  return text;
}

// ---- names

std::string ToString(MidiCommandCode code) {
  // There is no default case, so a compiler that checks enum switches can point out an enumerator
  // added without a name. Values that match no case leave the switch and reach the return below.
  switch (code) {
    case MidiCommandCode::NoteOff:
      return "NoteOff";
    case MidiCommandCode::NoteOn:
      return "NoteOn";
    case MidiCommandCode::KeyAfterTouch:
      return "KeyAfterTouch";
    case MidiCommandCode::ControlChange:
      return "ControlChange";
    case MidiCommandCode::PatchChange:
      return "PatchChange";
    case MidiCommandCode::ChannelAfterTouch:
      return "ChannelAfterTouch";
    case MidiCommandCode::PitchWheelChange:
      return "PitchWheelChange";
    case MidiCommandCode::Sysex:
      return "Sysex";
    case MidiCommandCode::Eox:
      return "Eox";
    case MidiCommandCode::TimingClock:
      return "TimingClock";
    case MidiCommandCode::StartSequence:
      return "StartSequence";
    case MidiCommandCode::ContinueSequence:
      return "ContinueSequence";
    case MidiCommandCode::StopSequence:
      return "StopSequence";
    case MidiCommandCode::AutoSensing:
      return "AutoSensing";
    case MidiCommandCode::MetaEvent:
      return "MetaEvent";
  }
  // A scoped enum does not convert to a number by itself, hence the cast. The result is decimal,
  // not hex: 0xF1 gives "241".
  return std::to_string(static_cast<unsigned>(code));
}

// MetaEvent::Head uses these names, so they appear in the text of the meta events.
std::string ToString(MetaEventType type) {
  switch (type) {
    case MetaEventType::TrackSequenceNumber:
      return "TrackSequenceNumber";
    case MetaEventType::TextEvent:
      return "TextEvent";
    case MetaEventType::Copyright:
      return "Copyright";
    case MetaEventType::SequenceTrackName:
      return "SequenceTrackName";
    case MetaEventType::TrackInstrumentName:
      return "TrackInstrumentName";
    case MetaEventType::Lyric:
      return "Lyric";
    case MetaEventType::Marker:
      return "Marker";
    case MetaEventType::CuePoint:
      return "CuePoint";
    case MetaEventType::ProgramName:
      return "ProgramName";
    case MetaEventType::DeviceName:
      return "DeviceName";
    case MetaEventType::MidiChannel:
      return "MidiChannel";
    case MetaEventType::MidiPort:
      return "MidiPort";
    case MetaEventType::EndTrack:
      return "EndTrack";
    case MetaEventType::SetTempo:
      return "SetTempo";
    case MetaEventType::SmpteOffset:
      return "SmpteOffset";
    case MetaEventType::TimeSignature:
      return "TimeSignature";
    case MetaEventType::KeySignature:
      return "KeySignature";
    case MetaEventType::SequencerSpecific:
      return "SequencerSpecific";
  }
  // Reached by meta types without an enumerator, which ReadMetaEvent accepts through its default
  // case. Type 0x4B prints as "75".
  return std::to_string(static_cast<unsigned>(type));
}

// Supplies the controller part of ControlChangeEvent::ToString. The enum names only some of the
// possible controller numbers, so the numeric fallback is an ordinary result here and not a sign
// of bad data.
std::string ToString(MidiController controller) {
  switch (controller) {
    case MidiController::BankSelect:
      return "BankSelect";
    case MidiController::Modulation:
      return "Modulation";
    case MidiController::BreathController:
      return "BreathController";
    case MidiController::FootController:
      return "FootController";
    case MidiController::MainVolume:
      return "MainVolume";
    case MidiController::Pan:
      return "Pan";
    case MidiController::Expression:
      return "Expression";
    case MidiController::BankSelectLsb:
      return "BankSelectLsb";
    case MidiController::Sustain:
      return "Sustain";
    case MidiController::Portamento:
      return "Portamento";
    case MidiController::Sostenuto:
      return "Sostenuto";
    case MidiController::SoftPedal:
      return "SoftPedal";
    case MidiController::LegatoFootswitch:
      return "LegatoFootswitch";
    case MidiController::ResetAllControllers:
      return "ResetAllControllers";
    case MidiController::AllNotesOff:
      return "AllNotesOff";
  }
  return std::to_string(static_cast<unsigned>(controller));
}

}  // namespace Midi
