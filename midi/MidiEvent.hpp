#pragma once
// Events of a MIDI track. Events are shared objects: the track lists hold them, and a note-on
// holds the note-off that ends it.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "midi/MidiEnums.hpp"
#include "midi/MidiReader.hpp"

namespace Midi {

class MidiFile;
class MidiEvent;

// Opens the constructors that take data already read and checked to the reader alone.
class EventKey {
  EventKey() = default;
  friend class MidiEvent;
};

class MidiEvent {
 public:
  // An event made in code, at delta time 0. The channel must be 1 to 16.
  MidiEvent(std::int64_t absoluteTime, std::int32_t channel, MidiCommandCode commandCode);
  MidiEvent(EventKey, MidiCommandCode commandCode_, std::int32_t channel_, std::int32_t deltaTime_)
      : commandCode(commandCode_), channel(channel_), deltaTime(deltaTime_) {}
  virtual ~MidiEvent() = default;
  MidiEvent(const MidiEvent&) = delete;
  MidiEvent& operator=(const MidiEvent&) = delete;

  virtual std::string ToString() const;
  virtual std::int32_t Channel() const { return channel; }

  MidiCommandCode CommandCode() const { return commandCode; }
  std::int32_t DeltaTime() const { return deltaTime; }
  std::int64_t AbsoluteTime() const { return absoluteTime; }
  void SetAbsoluteTime(std::int64_t value) { absoluteTime = value; }

  // One event at the reader's position. `previous` is the event read before it in the same
  // track (nullptr for the first); it gives the status of a running-status event.
  static std::shared_ptr<MidiEvent> ReadNextEvent(MidiReader& mr, const MidiEvent* previous);
  // A variable-length quantity of at most four bytes.
  static std::int32_t ReadVarInt(MidiReader& mr);
  // A NoteOff event, or a NoteOn event with velocity 0.
  static bool IsNoteOff(const MidiEvent* midiEvent);
  static bool IsNoteOff(const std::shared_ptr<MidiEvent>& midiEvent) {
    return IsNoteOff(midiEvent.get());
  }

 protected:
  MidiEvent() = default;

  MidiCommandCode commandCode{};
  std::int32_t channel = 1;
  std::int32_t deltaTime = 0;
  std::int64_t absoluteTime = 0;

 private:
  // ReadNextEvent, inline in the loader's loop.
  static std::shared_ptr<MidiEvent> ReadEvent(MidiReader& mr, const MidiEvent* previous);

  friend class MidiFile;
};

// Note-off and key after-touch events; base of NoteOnEvent.
class NoteEvent : public MidiEvent {
 public:
  // Note 0 to 127, velocity 0 to 127.
  NoteEvent(std::int64_t absoluteTime, std::int32_t channel, MidiCommandCode commandCode,
            std::int32_t noteNumber, std::int32_t velocity);
  NoteEvent(EventKey key, MidiCommandCode commandCode_, std::int32_t channel_,
            std::int32_t deltaTime_, std::int32_t noteNumber_, std::int32_t velocity_)
      : MidiEvent(key, commandCode_, channel_, deltaTime_),
        noteNumber(noteNumber_),
        velocity(velocity_) {}

  std::string ToString() const override;
  virtual std::int32_t NoteNumber() const { return noteNumber; }
  virtual void SetNoteNumber(std::int32_t value);

  // For a key after-touch, the pressure.
  std::int32_t Velocity() const { return velocity; }
  std::int32_t Track() const { return track; }
  void SetTrack(std::int32_t value) { track = value; }
  // "C4" for note 60; on channels 10 and 16 the percussion sound, such as "Closed Hi-Hat".
  std::string NoteName() const;

  static const std::array<std::string, 12> NoteNames;

 protected:
  std::int32_t noteNumber = 0;
  std::int32_t velocity = 0;
  std::int32_t track = 0;

  friend class MidiFile;
};

class NoteOnEvent final : public NoteEvent {
 public:
  NoteOnEvent(std::int64_t absoluteTime, std::int32_t channel, std::int32_t noteNumber,
              std::int32_t velocity);
  NoteOnEvent(EventKey key, std::int32_t channel_, std::int32_t deltaTime_,
              std::int32_t noteNumber_, std::int32_t velocity_)
      : NoteEvent(key, MidiCommandCode::NoteOn, channel_, deltaTime_, noteNumber_, velocity_) {}

  std::string ToString() const override;
  std::int32_t Channel() const override { return channel; }
  std::int32_t NoteNumber() const override { return noteNumber; }
  // Also renumbers the paired note-off.
  void SetNoteNumber(std::int32_t value) override;

  const std::shared_ptr<NoteEvent>& OffEvent() const { return offEvent; }
  // Must be a note-off (IsNoteOff) of the same note number and channel.
  void SetOffEvent(std::shared_ptr<NoteEvent> value);
  // Ticks from this note-on to its note-off; 0 without a note-off.
  std::int32_t NoteLength() const;

 private:
  std::shared_ptr<NoteEvent> offEvent;

  friend class MidiFile;
};

class ControlChangeEvent final : public MidiEvent {
 public:
  ControlChangeEvent(EventKey key, std::int32_t channel_, std::int32_t deltaTime_,
                     MidiController controller_, std::uint8_t controllerValue_)
      : MidiEvent(key, MidiCommandCode::ControlChange, channel_, deltaTime_),
        controller(controller_),
        controllerValue(controllerValue_) {}
  std::string ToString() const override;
  MidiController Controller() const { return controller; }
  std::uint8_t ControllerValue() const { return controllerValue; }

 private:
  MidiController controller{};
  std::uint8_t controllerValue = 0;
};

class PatchChangeEvent final : public MidiEvent {
 public:
  PatchChangeEvent(EventKey key, std::int32_t channel_, std::int32_t deltaTime_,
                   std::uint8_t patch_)
      : MidiEvent(key, MidiCommandCode::PatchChange, channel_, deltaTime_), patch(patch_) {}
  std::string ToString() const override;
  std::uint8_t Patch() const { return patch; }
  // The General MIDI instrument name of a patch 0 to 127.
  static std::string GetPatchName(std::int32_t patchNumber);

  static const std::array<std::string, 128> patchNames;

 private:
  std::uint8_t patch = 0;
};

class ChannelAfterTouchEvent final : public MidiEvent {
 public:
  ChannelAfterTouchEvent(EventKey key, std::int32_t channel_, std::int32_t deltaTime_,
                         std::uint8_t afterTouchPressure_)
      : MidiEvent(key, MidiCommandCode::ChannelAfterTouch, channel_, deltaTime_),
        afterTouchPressure(afterTouchPressure_) {}
  std::string ToString() const override;
  std::uint8_t AfterTouchPressure() const { return afterTouchPressure; }

 private:
  std::uint8_t afterTouchPressure = 0;
};

class PitchWheelChangeEvent final : public MidiEvent {
 public:
  PitchWheelChangeEvent(EventKey key, std::int32_t channel_, std::int32_t deltaTime_,
                        std::int32_t pitch_)
      : MidiEvent(key, MidiCommandCode::PitchWheelChange, channel_, deltaTime_), pitch(pitch_) {}
  std::string ToString() const override;
  // 0 to 16383; 8192 is the centre.
  std::int32_t Pitch() const { return pitch; }

 private:
  std::int32_t pitch = 0;
};

// The bytes after 0xF0 up to the next 0xF7, which is consumed but not kept. No length is read,
// so the bytes of a length field are the first bytes of the data.
class SysexEvent final : public MidiEvent {
 public:
  SysexEvent(EventKey key, std::int32_t deltaTime_, MidiReader& br);
  std::string ToString() const override;
  const std::vector<std::uint8_t>& Data() const { return data; }

 private:
  std::vector<std::uint8_t> data;
};

}  // namespace Midi
