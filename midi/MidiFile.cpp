#include "midi/MidiFile.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <vector>

#include "engine/Resources.hpp"
#include "midi/EventAllocator.hpp"

namespace Midi {

namespace {

// Note-ons still waiting for their note-off, kept per channel and note, oldest first, so that
// pairing costs the same however many notes are sounding.
class OutstandingNotes {
 public:
  // Starts a new track: what is left from the previous track no longer counts. The tables
  // are kept from file to file, so that a new track costs nothing.
  void Reset() {
    if (++generation_ == 0) {
      generation_of_.fill(0);
      generation_ = 1;
    }
    nodes_.clear();
    count_ = 0;
  }

  void Add(NoteOnEvent* on, std::int32_t channel, std::int32_t note) {
    std::size_t key = Key(channel, note);
    auto index = static_cast<std::int32_t>(nodes_.size());
    nodes_.push_back({on, -1});
    if (generation_of_[key] != generation_ || head_[key] < 0) {
      generation_of_[key] = generation_;
      head_[key] = index;
    } else {
      nodes_[static_cast<std::size_t>(tail_[key])].next = index;
    }
    tail_[key] = index;
    ++count_;
  }

  // The oldest outstanding note-on of this channel and note, taken off the list; or nullptr.
  NoteOnEvent* Take(std::int32_t channel, std::int32_t note) {
    std::size_t key = Key(channel, note);
    if (generation_of_[key] != generation_ || head_[key] < 0) return nullptr;
    const Node& node = nodes_[static_cast<std::size_t>(head_[key])];
    head_[key] = node.next;
    --count_;
    return node.on;
  }

  std::int32_t Count() const { return count_; }

 private:
  struct Node {
    NoteOnEvent* on;
    std::int32_t next;
  };
  static std::size_t Key(std::int32_t channel, std::int32_t note) {
    return static_cast<std::size_t>(((channel - 1) & 15) * 128 + (note & 127));
  }

  std::vector<Node> nodes_;
  std::array<std::uint32_t, 16 * 128> generation_of_{};
  std::array<std::int32_t, 16 * 128> head_{};
  std::array<std::int32_t, 16 * 128> tail_{};
  std::uint32_t generation_ = 0;
  std::int32_t count_ = 0;
};

// Chunk names go into messages: control characters are shown as \xHH.
std::string Printable(const std::string& text) {
  std::string out;
  for (char c : text) {
    auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", u);
      out += buf;
    } else {
      out += c;
    }
  }
  return out;
}

std::string FormatDouble(double value) {
  char buf[32];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
  (void)ec;
  return std::string(buf, end);
}

// System real-time events carry no data and no class of their own.
struct PlainEvent final : MidiEvent {
  using MidiEvent::MidiEvent;
};

// Note-offs and key after-touch read from a file. Being final lets the compiler call its
// destructor directly when the last reference goes.
struct ReadNoteEvent final : NoteEvent {
  using NoteEvent::NoteEvent;
};

}  // namespace

// ---- reading events; here, so that the loader's loop has it inline

namespace {

[[noreturn]] void ThrowRunningStatusFirst(std::uint8_t b, std::int32_t position) {
  char buf[120];
  std::snprintf(buf, sizeof buf,
                "Running status without a previous event: data byte %02X at position %d "
                "begins the track",
                b, position);
  throw FormatError(buf);
}

[[noreturn]] void ThrowUnsupported(MidiCommandCode code) {
  char buf[48];
  std::snprintf(buf, sizeof buf, "Unsupported MIDI Command Code %02X", static_cast<unsigned>(code));
  throw FormatError(buf);
}

[[noreturn]] void ThrowControllerValue(std::uint8_t value, std::uint8_t controller,
                                       std::int32_t position) {
  char pos[16];
  std::snprintf(pos, sizeof pos, "%X", static_cast<unsigned>(position));
  throw GeneralError("Invalid controllerValue " + std::to_string(value) + " for controller " +
                     Midi::ToString(static_cast<MidiController>(controller)) + ", Pos 0x" + pos);
}

}  // namespace

// Channel events are read through a local copy of the reader's cursor, which is handed back
// before anything else reads and before any error, so that every position is as if each byte
// had been read with ReadByte.
[[gnu::always_inline]] inline std::shared_ptr<MidiEvent> MidiEvent::ReadEvent(
    MidiReader& mr, const MidiEvent* previous) {
  const std::uint8_t* p = mr.cur_;
  const std::uint8_t* const end = mr.end_;
  auto sync = [&] { mr.cur_ = p; };
  auto next = [&]() -> std::uint8_t {
    if (p == end) {
      sync();
      mr.ThrowOutOfRange(mr.Position());
    }
    return *p++;
  };

  std::int32_t deltaTime = next();
  if (deltaTime & 0x80) {
    deltaTime &= 0x7F;
    for (int n = 1;; ++n) {
      if (n == 4) {
        sync();
        throw FormatError("Invalid Var Int");
      }
      std::uint8_t b = next();
      deltaTime = (deltaTime << 7) | (b & 0x7F);
      if (!(b & 0x80)) break;
    }
  }

  std::uint8_t status = next();
  MidiCommandCode commandCode;
  std::int32_t channel = 1;
  if ((status & 0x80) == 0) {
    // Running status: repeat the previous status and read this byte again as data.
    if (!previous) {
      sync();
      ThrowRunningStatusFirst(status, mr.Position() - 1);
    }
    commandCode = previous->commandCode;
    channel = previous->channel;
    --p;
  } else if (status >= 0xF0) {
    commandCode = static_cast<MidiCommandCode>(status);
  } else {
    commandCode = static_cast<MidiCommandCode>(status & 0xF0);
    channel = (status & 0x0F) + 1;
  }

  EventKey key;
  switch (commandCode) {
    case MidiCommandCode::NoteOff:
    case MidiCommandCode::NoteOn:
    case MidiCommandCode::KeyAfterTouch: {
      std::uint8_t note = next();
      if (note > 127) {
        sync();
        throw ArgumentError("Note number must be in the range 0-127");
      }
      std::uint8_t velocity = next();
      if (velocity > 127) velocity = 127;
      sync();
      if (commandCode == MidiCommandCode::NoteOn)
        return detail::MakeEvent<NoteOnEvent>(key, channel, deltaTime, note, velocity);
      return detail::MakeEvent<ReadNoteEvent>(key, commandCode, channel, deltaTime, note, velocity);
    }
    case MidiCommandCode::ControlChange: {
      std::uint8_t controller = next();
      std::uint8_t value = next();
      sync();
      if (controller & 0x80) throw GeneralError("Invalid controller");
      if (value & 0x80) ThrowControllerValue(value, controller, mr.Position());
      return detail::MakeEvent<ControlChangeEvent>(key, channel, deltaTime,
                                                   static_cast<MidiController>(controller), value);
    }
    case MidiCommandCode::PatchChange: {
      std::uint8_t patch = next();
      sync();
      if (patch & 0x80) throw FormatError("Invalid patch");
      return detail::MakeEvent<PatchChangeEvent>(key, channel, deltaTime, patch);
    }
    case MidiCommandCode::ChannelAfterTouch: {
      std::uint8_t pressure = next();
      sync();
      if (pressure & 0x80) throw FormatError("Invalid afterTouchPressure");
      return detail::MakeEvent<ChannelAfterTouchEvent>(key, channel, deltaTime, pressure);
    }
    case MidiCommandCode::PitchWheelChange: {
      std::uint8_t low = next();
      std::uint8_t high = next();
      sync();
      if (low & 0x80) throw FormatError("Invalid pitchwheelchange byte 1");
      if (high & 0x80) throw FormatError("Invalid pitchwheelchange byte 2");
      return detail::MakeEvent<PitchWheelChangeEvent>(key, channel, deltaTime, low + (high << 7));
    }
    case MidiCommandCode::Sysex:
      sync();
      return detail::MakeEvent<SysexEvent>(key, deltaTime, mr);
    case MidiCommandCode::TimingClock:
    case MidiCommandCode::StartSequence:
    case MidiCommandCode::ContinueSequence:
    case MidiCommandCode::StopSequence:
      sync();
      return detail::MakeEvent<PlainEvent>(key, commandCode, channel, deltaTime);
    case MidiCommandCode::MetaEvent: {
      sync();
      std::shared_ptr<MidiEvent> meta = MetaEvent::ReadMetaEvent(mr);
      meta->deltaTime = deltaTime;
      return meta;
    }
    default:
      sync();
      ThrowUnsupported(commandCode);
  }
}

std::shared_ptr<MidiEvent> MidiEvent::ReadNextEvent(MidiReader& mr, const MidiEvent* previous) {
  return ReadEvent(mr, previous);
}

// ---- the file

MidiFile::MidiFile(const std::string& filename, bool strictChecking_)
    : strictChecking(strictChecking_) {
  auto bytes = engine::Resources::LoadBytes(filename);
  if (!bytes) throw FormatError("MIDI file is not found: " + filename);
  Load(*bytes);
}

MidiFile::MidiFile(std::span<const std::uint8_t> bytes, bool strictChecking_, int)
    : strictChecking(strictChecking_) {
  Load(bytes);
}

MidiFile MidiFile::FromBytes(std::span<const std::uint8_t> bytes, bool strictChecking) {
  return MidiFile(bytes, strictChecking, 0);
}

std::uint32_t MidiFile::SwapUInt32(std::uint32_t i) {
  return (i & 0xFF000000u) >> 24 | (i & 0x00FF0000u) >> 8 | (i & 0x0000FF00u) << 8 |
         (i & 0x000000FFu) << 24;
}

std::uint16_t MidiFile::SwapUInt16(std::uint16_t i) {
  return static_cast<std::uint16_t>((i & 0xFF00u) >> 8 | (i & 0x00FFu) << 8);
}

void MidiFile::Load(std::span<const std::uint8_t> bytes) {
  tempo = 120.0;
  firstTrack = 1;
  // Positions in the file are 32-bit.
  if (bytes.size() > static_cast<std::size_t>(INT32_MAX))
    throw FormatError("MIDI file is too large: " + std::to_string(bytes.size()) + " bytes");
  MidiReader br(bytes);

  std::string chunkHeader = br.ReadString(4);
  if (chunkHeader != "MThd")
    throw FormatError("Not a MIDI file - header chunk missing: " + Printable(chunkHeader));
  std::uint32_t chunkSize = SwapUInt32(br.ReadUInt32());
  if (chunkSize != 6)
    throw FormatError("Unexpected header chunk length: " + std::to_string(chunkSize));
  fileFormat = SwapUInt16(br.ReadUInt16());
  std::int32_t tracks = SwapUInt16(br.ReadUInt16());
  deltaTicksPerQuarterNote = SwapUInt16(br.ReadUInt16());
  // Every tick length is computed from this; zero would stop the song clock and make note
  // lengths infinite.
  if (deltaTicksPerQuarterNote == 0) throw FormatError("Invalid ticks per quarter note: 0");

  events = MidiEventCollection(fileFormat == 0 ? 0 : 1, deltaTicksPerQuarterNote);

  std::int64_t absoluteTime = 0;
  thread_local OutstandingNotes outstanding;
  for (std::int32_t track = 0; track < tracks; ++track) {
    // Lists are added as their chunks are met, so a header that announces more tracks than
    // the file holds costs nothing (a failed read leaves no file behind anyway).
    MidiEventList& list = events.AddTrack();

    chunkHeader = br.ReadString(4);
    if (chunkHeader != "MTrk")
      throw FormatError("Invalid track chunk header: " + Printable(chunkHeader));
    if (fileFormat == 1) absoluteTime = 0;
    std::uint32_t trackChunkLength = SwapUInt32(br.ReadUInt32());
    std::int32_t startPos = br.Position();
    std::int64_t end = static_cast<std::int64_t>(startPos) + trackChunkLength;

    // Room for events of three bytes, a note with running status; never more than the data
    // that is really there can hold.
    std::int64_t available = std::min<std::int64_t>(end, br.Size()) - startPos;
    if (available > 0) list.reserve(static_cast<std::size_t>(available / 3 + 1));

    outstanding.Reset();
    const MidiEvent* previous = nullptr;
    while (br.Position() < end) {
      const std::shared_ptr<MidiEvent>& me = list.emplace_back(MidiEvent::ReadEvent(br, previous));
      absoluteTime += me->deltaTime;
      me->absoluteTime = absoluteTime;
      if (absoluteTime > maxAbsoluteTime) maxAbsoluteTime = absoluteTime;

      bool noteOff = false;
      switch (me->commandCode) {
        case MidiCommandCode::NoteOn: {
          auto* on = static_cast<NoteOnEvent*>(me.get());
          on->track = track;
          if (track < firstTrack) firstTrack = track;
          if (on->velocity > 0)
            outstanding.Add(on, on->channel, on->noteNumber);
          else
            noteOff = true;
          break;
        }
        case MidiCommandCode::NoteOff:
          noteOff = true;
          break;
        case MidiCommandCode::MetaEvent: {
          auto* meta = static_cast<MetaEvent*>(me.get());
          if (meta->MetaEventType() == Midi::MetaEventType::SetTempo) {
            tempo = static_cast<TempoEvent*>(meta)->Tempo();
          } else if (meta->MetaEventType() == Midi::MetaEventType::EndTrack && strictChecking &&
                     br.Position() < end) {
            throw FormatError("End Track event was not the last MIDI event on track " +
                              std::to_string(track));
          }
          break;
        }
        default:
          break;
      }
      if (noteOff) {
        auto* off = static_cast<NoteEvent*>(me.get());
        if (NoteOnEvent* on = outstanding.Take(off->channel, off->noteNumber))
          on->offEvent = std::static_pointer_cast<NoteEvent>(me);
        else if (strictChecking)
          throw FormatError("Got an off without an on " + me->ToString());
      }
      previous = me.get();
    }
    if (outstanding.Count() > 0 && strictChecking)
      throw FormatError("Note ons without note offs " + std::to_string(outstanding.Count()) +
                        " (file format " + std::to_string(fileFormat) + ")");
    if (br.Position() != end)
      throw FormatError("Read too far " + std::to_string(trackChunkLength) + "+" +
                        std::to_string(startPos) + "!=" + std::to_string(br.Position()));
  }
}

std::string MidiFile::ToString() const {
  std::string text = "Format " + std::to_string(fileFormat) + ", Tracks " +
                     std::to_string(Tracks()) + ", Delta Ticks Per Quarter Note " +
                     std::to_string(deltaTicksPerQuarterNote) + ", Tempo " + FormatDouble(tempo) +
                     ", Last Tick " + std::to_string(maxAbsoluteTime) + ", First Track " +
                     std::to_string(firstTrack) + "\n";
  std::int32_t index = 0;
  for (const auto& track : events) {
    text += "Track " + std::to_string(index++) + "\n";
    for (const auto& event : track) text += "  " + event->ToString() + "\n";
  }
  return text;
}

}  // namespace Midi
