/*
 * Streams float samples to disk as 16-bit little-endian PCM behind a 44-byte header. The
 * constructor writes that header with a data size of zero, which reserves its place. Write then
 * appends samples and adds up data_bytes_, and Close goes back to the start and writes the header
 * again with the real sizes.
 */
#include "engine/audio/WavWriter.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/Log.hpp"

namespace engine {
namespace {
constexpr std::uint64_t kHeaderBytes = 44;
// The RIFF size field holds the data plus 36 header bytes, so this cap of 4294967251 keeps
// Header's sum within 32 bits.
constexpr std::uint64_t kMaxData = 0xFFFFFFFFull - kHeaderBytes;  // RIFF sizes are 32-bit

void Put16(std::uint8_t* p, std::uint32_t v) {
  p[0] = static_cast<std::uint8_t>(v);
  p[1] = static_cast<std::uint8_t>(v >> 8);
}
void Put32(std::uint8_t* p, std::uint32_t v) {
  Put16(p, v & 0xFFFF);
  Put16(p + 2, v >> 16);
}
}  // namespace

WavWriter::WavWriter(const std::string& path, int sample_rate, int channels)
    : out_(path, std::ios::binary | std::ios::trunc),
      path_(path),
      sample_rate_(sample_rate),
      channels_(std::max(channels, 1)) {
  if (!out_) {
    log::Warn("cannot write the sound file ", path);
    out_.close();
    return;
  }
  Header();
}

WavWriter::~WavWriter() { Close(); }

void WavWriter::Header() {
  std::uint8_t h[kHeaderBytes];
  const auto data = static_cast<std::uint32_t>(data_bytes_);
  const auto block = static_cast<std::uint32_t>(2 * channels_);
  std::copy_n("RIFF", 4, h);
  Put32(h + 4, static_cast<std::uint32_t>(kHeaderBytes - 8) + data);
  std::copy_n("WAVEfmt ", 8, h + 8);
  Put32(h + 16, 16);  // fmt chunk size
  Put16(h + 20, 1);   // PCM
  Put16(h + 22, static_cast<std::uint32_t>(channels_));
  Put32(h + 24, static_cast<std::uint32_t>(sample_rate_));
  Put32(h + 28, static_cast<std::uint32_t>(sample_rate_) * block);
  Put16(h + 32, block);
  Put16(h + 34, 16);  // bits per sample
  std::copy_n("data", 4, h + 36);
  Put32(h + 40, data);
  out_.write(reinterpret_cast<const char*>(h), sizeof h);
}

void WavWriter::Write(const float* samples, std::size_t count) {
  if (!IsOpen() || full_ || count == 0) return;
  std::uint64_t room = (kMaxData - data_bytes_) / 2;
  // Rounds the room down to whole frames. An empty stereo file has room for 2147483625 samples,
  // which becomes 2147483624.
  room -= room % static_cast<std::uint64_t>(channels_);
  if (count > room) {
    log::Warn("sound file ", path_, " is full (4 GB); the rest is not written");
    full_ = true;
    count = static_cast<std::size_t>(room);
  }
  std::vector<std::uint8_t> bytes(count * 2);
  for (std::size_t i = 0; i < count; ++i) {
    const float s = std::clamp(samples[i], -1.0f, 1.0f);
    // The clamp keeps the product inside the 16-bit range: 1.0 becomes 32767 and -1.0 becomes
    // -32767.
    const auto v = static_cast<std::int16_t>(std::lrint(s * 32767.0f));
    Put16(bytes.data() + 2 * i, static_cast<std::uint16_t>(v));
  }
  out_.write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
  if (!out_ && !failed_) {
    log::Warn("cannot write the sound file ", path_);
    failed_ = true;
  }
  data_bytes_ += bytes.size();
}

bool WavWriter::Close() {
  // A second call, such as the destructor's after an explicit Close, only repeats the earlier
  // result.
  if (!IsOpen()) return !failed_;
  out_.seekp(0);
  Header();
  out_.close();
  if (out_.fail() && !failed_) {
    log::Warn("cannot complete the sound file ", path_);
    failed_ = true;
  }
  return !failed_;
}

}  // namespace engine
