/*
 * Gives names to the byte values that MIDI data uses for commands, meta types and controllers.
 * Each enum has a fixed one-byte underlying type, so a raw byte can be cast to it even when no
 * enumerator matches; ToString then falls back to the number.
 */
#pragma once
#include <cstdint>
#include <string>

namespace Midi {

// Channel messages are the values below 0xF0. Their low four bits are zero because a status byte
// carries the channel there.
enum class MidiCommandCode : std::uint8_t {
  NoteOff = 0x80,
  NoteOn = 0x90,
  KeyAfterTouch = 0xA0,
  ControlChange = 0xB0,
  PatchChange = 0xC0,
  ChannelAfterTouch = 0xD0,
  PitchWheelChange = 0xE0,
  Sysex = 0xF0,
  Eox = 0xF7,
  TimingClock = 0xF8,
  StartSequence = 0xFA,
  ContinueSequence = 0xFB,
  StopSequence = 0xFC,
  AutoSensing = 0xFE,
  MetaEvent = 0xFF,
};

enum class MetaEventType : std::uint8_t {
  TrackSequenceNumber = 0x00,
  TextEvent = 0x01,
  Copyright = 0x02,
  SequenceTrackName = 0x03,
  TrackInstrumentName = 0x04,
  Lyric = 0x05,
  Marker = 0x06,
  CuePoint = 0x07,
  ProgramName = 0x08,
  DeviceName = 0x09,
  MidiChannel = 0x20,
  MidiPort = 0x21,
  EndTrack = 0x2F,
  SetTempo = 0x51,
  SmpteOffset = 0x54,
  TimeSignature = 0x58,
  KeySignature = 0x59,
  SequencerSpecific = 0x7F,
};

enum class MidiController : std::uint8_t {
  BankSelect = 0,
  Modulation = 1,
  BreathController = 2,
  FootController = 4,
  MainVolume = 7,
  Pan = 10,
  Expression = 11,
  BankSelectLsb = 32,
  Sustain = 64,
  Portamento = 65,
  Sostenuto = 66,
  SoftPedal = 67,
  LegatoFootswitch = 68,
  ResetAllControllers = 121,
  AllNotesOff = 123,
};

// The enumerator's name, or the value in decimal when it has none.
std::string ToString(MidiCommandCode code);
std::string ToString(MetaEventType type);
std::string ToString(MidiController controller);

}  // namespace Midi
