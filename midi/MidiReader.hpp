#pragma once
// A cursor over the bytes of a MIDI file. Every read is checked against the end of the data.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace Midi {

class MidiEvent;

class MidiReader {
 public:
  MidiReader() = default;
  explicit MidiReader(std::span<const std::uint8_t> bytes) { SetBytes(bytes); }

  std::int32_t Position() const { return static_cast<std::int32_t>(cur_ - begin_) + outside_; }
  void SetPosition(std::int32_t value) {
    if (value >= 0 && value <= Size()) {
      cur_ = begin_ + value;
      outside_ = 0;
    } else {
      // Outside the data every read fails, naming this position.
      cur_ = end_;
      outside_ = value - Size();
    }
  }
  // Replaces the data and keeps the position. Data over 2 GiB is refused (positions are 32-bit).
  void SetBytes(std::span<const std::uint8_t> value);
  std::int32_t Size() const { return static_cast<std::int32_t>(end_ - begin_); }

  std::uint8_t ReadByte() {
    if (cur_ == end_) ThrowOutOfRange(Position());
    return *cur_++;
  }
  // Reads the byte just read once more (running status).
  void StepBack() { --cur_; }

  // `length` bytes. The length is checked against what is left before anything is allocated;
  // the error names the first position that a byte-by-byte read would have failed at.
  std::vector<std::uint8_t> ReadBytes(std::int32_t length);
  // The same check, without a copy: a view into the data, valid while the data lives.
  std::span<const std::uint8_t> ReadSpan(std::int32_t length);
  // `length` bytes decoded as UTF-8; invalid sequences become U+FFFD.
  std::string ReadString(std::int32_t length);
  // Least significant byte first. A field cut off by the end of the data is an index error.
  std::uint32_t ReadUInt32();
  std::uint16_t ReadUInt16();

  // Position of the first byte equal to `value` at or after the current position, or -1.
  std::int32_t Find(std::uint8_t value) const;

  [[noreturn]] void ThrowOutOfRange(std::int64_t at) const;

 private:
  [[noreturn]] void ThrowFieldCut(int bits) const;
  friend class MidiEvent;  // reads channel events through the cursor directly

  // A cursor of pointers: unlike an int index, the compiler need not reload it after every
  // store to an event's int fields.
  const std::uint8_t* begin_ = nullptr;
  const std::uint8_t* cur_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::int32_t outside_ = 0;  // Position() minus the cursor's offset, when set outside the data
};

// Single-byte text: each byte is the character with the same code (0 to 255), up to the first
// zero byte. The result is UTF-8, so codes 128 to 255 take two bytes.
class ByteEncoding {
 public:
  static const ByteEncoding& Instance();
  std::string GetString(std::span<const std::uint8_t> bytes) const;

 private:
  ByteEncoding() = default;
};

// UTF-8 text with every invalid sequence replaced by U+FFFD.
std::string DecodeUtf8(std::span<const std::uint8_t> bytes);

}  // namespace Midi
