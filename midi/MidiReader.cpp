/*
 * Reads bytes, little-endian integers and text from a block of memory through a cursor that moves
 * only once a read is known to fit. A failed read throws an IndexError that carries the position
 * and the data size. Text is decoded either as UTF-8 with replacement characters or one byte per
 * character.
 */
#include "midi/MidiReader.hpp"

#include <algorithm>
#include <cstring>
#include <limits>

#include "midi/MidiErrors.hpp"

namespace Midi {

const char* ToString(ErrorKind kind) {
  switch (kind) {
    case ErrorKind::Format:
      return "format";
    case ErrorKind::General:
      return "general";
    case ErrorKind::Argument:
      return "argument";
    case ErrorKind::Index:
      return "index";
  }
  return "unknown";
}

void MidiReader::SetBytes(std::span<const std::uint8_t> value) {
  if (value.size() > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
    throw ArgumentError("MIDI data too large: " + std::to_string(value.size()) + " bytes");
  // Taken as an offset before the pointers change, so that it can be applied to the new data.
  std::int32_t position = Position();
  begin_ = value.data();
  end_ = value.data() + value.size();
  SetPosition(position);
}

void MidiReader::ThrowOutOfRange(std::int64_t at) const {
  throw IndexError("Array out of range! Position: " + std::to_string(at) + ", Array Size " +
                   std::to_string(Size()));
}

void MidiReader::ThrowFieldCut(int bits) const {
  throw IndexError("Array out of range! Position: " + std::to_string(Position()) + ", Array Size " +
                   std::to_string(Size()) + " (the data ends inside a " + std::to_string(bits) +
                   "-bit field)");
}

// The view points into the reader's data and is valid only as long as those bytes are. A length of
// zero or less gives an empty view and leaves the cursor alone.
std::span<const std::uint8_t> MidiReader::ReadSpan(std::int32_t length) {
  if (length <= 0) return {};
  if (outside_ != 0) ThrowOutOfRange(Position());
  // Compares with the bytes left, since forming a pointer past the end would be undefined. The
  // position reported is the first missing byte.
  if (length > end_ - cur_) ThrowOutOfRange(Size());
  std::span<const std::uint8_t> view(cur_, static_cast<std::size_t>(length));
  cur_ += length;
  return view;
}

std::vector<std::uint8_t> MidiReader::ReadBytes(std::int32_t length) {
  auto view = ReadSpan(length);
  return {view.begin(), view.end()};
}

std::string MidiReader::ReadString(std::int32_t length) { return DecodeUtf8(ReadSpan(length)); }

std::uint32_t MidiReader::ReadUInt32() {
  if (end_ - cur_ < 4 || outside_ != 0) ThrowFieldCut(32);
  const std::uint8_t* p = cur_;
  cur_ += 4;
  // The first byte is the lowest: 00 00 00 06 gives 0x06000000, which MidiFile::SwapUInt32 turns
  // into 6.
  return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
         static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::uint16_t MidiReader::ReadUInt16() {
  if (end_ - cur_ < 2 || outside_ != 0) ThrowFieldCut(16);
  const std::uint8_t* p = cur_;
  cur_ += 2;
  return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

std::int32_t MidiReader::Find(std::uint8_t value) const {
  if (cur_ == end_) return -1;
  const void* hit = std::memchr(cur_, value, static_cast<std::size_t>(end_ - cur_));
  if (!hit) return -1;
  // Counted from the start of the data, not from the cursor, which stays where it is.
  return static_cast<std::int32_t>(static_cast<const std::uint8_t*>(hit) - begin_);
}

const ByteEncoding& ByteEncoding::Instance() {
  static const ByteEncoding instance;
  return instance;
}

std::string ByteEncoding::GetString(std::span<const std::uint8_t> data) const {
  std::string text;
  text.reserve(data.size());
  for (std::uint8_t b : data) {
    // A zero byte ends the text, even with data after it.
    if (b == 0) break;
    if (b < 0x80) {
      text += static_cast<char>(b);
    } else {
      // Bytes from 0x80 up become the code point of the same value in two UTF-8 bytes: 0xE9 gives
      // C3 A9.
      text += static_cast<char>(0xC0 | b >> 6);
      text += static_cast<char>(0x80 | (b & 0x3F));
    }
  }
  return text;
}

std::string DecodeUtf8(std::span<const std::uint8_t> data) {
  std::string text;
  text.reserve(data.size());
  std::size_t i = 0;
  auto cont = [&](std::size_t k) { return i + k < data.size() && (data[i + k] & 0xC0) == 0x80; };
  while (i < data.size()) {
    std::uint8_t b = data[i];
    std::size_t n = 0;
    if (b < 0x80) {
      n = 1;
    } else if (b >= 0xC2 && b <= 0xDF) {
      n = cont(1) ? 2 : 0;
    } else if (b >= 0xE0 && b <= 0xEF) {
      // No overlong forms and no surrogates.
      if (cont(1) && cont(2)) {
        std::uint8_t c = data[i + 1];
        bool ok = !(b == 0xE0 && c < 0xA0) && !(b == 0xED && c >= 0xA0);
        n = ok ? 3 : 0;
      }
    } else if (b >= 0xF0 && b <= 0xF4) {
      if (cont(1) && cont(2) && cont(3)) {
        std::uint8_t c = data[i + 1];
        // Refuses overlong forms after 0xF0 and code points above U+10FFFF after 0xF4.
        bool ok = !(b == 0xF0 && c < 0x90) && !(b == 0xF4 && c >= 0x90);
        n = ok ? 4 : 0;
      }
    }
    if (n == 0) {
      text += "\xEF\xBF\xBD";
      // Skips one byte only, so decoding resumes at the next: E2 82 41 gives two replacement
      // characters, then "A".
      ++i;
    } else {
      text.append(reinterpret_cast<const char*>(data.data() + i), n);
      i += n;
    }
  }
  return text;
}

}  // namespace Midi
