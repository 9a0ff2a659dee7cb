#pragma once
// Decoded sound, ready to mix: float samples, interleaved stereo, 48 kHz. Clips never change
// after decoding, so the audio thread reads them without locks.
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class AudioClip {
 public:
  static constexpr int kSampleRate = 48000;
  static constexpr int kChannels = 2;
  // Longer sounds are refused at decoding: ten minutes already take 230 MB as floats.
  static constexpr double kMaxSeconds = 600;

  // `samples` holds frames × 2 values (left, right); an odd last value is dropped.
  AudioClip(std::string path, std::vector<float> samples);

  const std::string& Path() const { return path_; }
  const float* Samples() const { return samples_.data(); }
  std::int64_t Frames() const { return static_cast<std::int64_t>(samples_.size() / kChannels); }
  double Seconds() const { return static_cast<double>(Frames()) / kSampleRate; }

 private:
  std::string path_;
  std::vector<float> samples_;
};

using ClipPtr = std::shared_ptr<const AudioClip>;

// The clip at a resource path without extension (".wav" or ".ogg" is tried), decoded and
// cached by path. A missing file gives nullptr silently; an unreadable or undecodable one
// gives nullptr with one warning naming the file. Main thread only.
ClipPtr LoadClip(std::string_view path);
void ClearClipCache();

// Decodes WAV (anything SDL reads) or Ogg Vorbis bytes, told apart by their header, into a
// clip named `path`. nullptr with `error` set when the bytes cannot be decoded.
ClipPtr DecodeClip(std::string path, std::span<const std::uint8_t> bytes, std::string& error);

}  // namespace engine
