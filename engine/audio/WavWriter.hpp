#pragma once
// Writes float stereo 48 kHz sound as a 16-bit PCM WAV file. The sizes in the header are
// written when the file is closed; a file that was never closed still plays in most readers
// but claims no length.
#include <cstdint>
#include <fstream>
#include <string>

namespace engine {

class WavWriter {
 public:
  // Opens and truncates the file; check IsOpen. A failure is logged.
  WavWriter(const std::string& path, int sample_rate, int channels);
  ~WavWriter();  // closes
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  bool IsOpen() const { return out_.is_open(); }
  // Interleaved samples, clamped to [-1, 1]. Stops with a warning at the format's 4 GB limit.
  void Write(const float* samples, std::size_t count);
  // Completes the header; false (and a warning) when something could not be written.
  bool Close();
  std::uint64_t FramesWritten() const { return data_bytes_ / (2u * channels_); }

 private:
  void Header();

  std::ofstream out_;
  std::string path_;
  int sample_rate_;
  int channels_;
  std::uint64_t data_bytes_ = 0;
  bool failed_ = false;
  bool full_ = false;
};

}  // namespace engine
