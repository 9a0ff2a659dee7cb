// Loading clips: WAV and Ogg Vorbis of other rates and channel counts end up as 48 kHz stereo
// with the same pitch and level; missing files are silent, broken ones warn once.
#include <gtest/gtest.h>
#include <unistd.h>
#include <vorbis/vorbisenc.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "engine/Resources.hpp"
#include "engine/audio/AudioClip.hpp"

namespace fs = std::filesystem;
using engine::AudioClip;
using Bytes = std::vector<std::uint8_t>;

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTone = 1000;  // Hz
constexpr double kLevel = 0.5;  // peak
// At 44100 Hz this gives 11025 frames, and at any rate 250 periods of the tone.
constexpr double kSeconds = 0.25;

// Sample i of channel c of the test tone: the right channel is the left one inverted.
double Tone(int rate, long i, int c) {
  // The inverted right channel makes lost, swapped-in or mixed channels visible: a stereo clip
  // reduced to mono would come out silent.
  double v = kLevel * std::sin(2 * kPi * kTone * static_cast<double>(i) / rate);
  return c == 1 ? -v : v;
}

// Appends the lowest `bytes` bytes of v, least significant first, whatever the byte order of the
// machine.
void Put(Bytes& b, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}
// Exactly four characters are taken, without the terminating zero, so a tag must be padded to
// four, as "fmt " is.
void Put(Bytes& b, const char* tag) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(tag[i]));
}

enum class Sample { U8, S16, F32 };

Bytes MakeWav(int rate, int channels, Sample kind) {
  const int bits = kind == Sample::U8 ? 8 : kind == Sample::S16 ? 16 : 32;
  const long frames = static_cast<long>(rate * kSeconds);
  Bytes data;
  for (long i = 0; i < frames; ++i)
    for (int c = 0; c < channels; ++c) {
      double v = Tone(rate, i, c);
      // 8-bit WAV samples are unsigned with silence at 128, so a peak of 0.5 becomes 128 + 63.5,
      // rounded to 192.
      if (kind == Sample::U8) Put(data, static_cast<std::uint32_t>(std::lround(128 + v * 127)), 1);
      // Going through a signed 16-bit value first keeps the two's complement pattern of negative
      // samples: -16384 is stored as 0xC000.
      if (kind == Sample::S16)
        Put(data, static_cast<std::uint16_t>(static_cast<std::int16_t>(std::lround(v * 32767))), 2);
      if (kind == Sample::F32) {
        float f = static_cast<float>(v);
        std::uint32_t u;
        // Copies the bit pattern of the float; a cast would convert its value to an integer.
        std::memcpy(&u, &f, 4);
        Put(data, u, 4);
      }
    }
  Bytes b;
  Put(b, "RIFF");
  Put(b, static_cast<std::uint32_t>(36 + data.size()), 4);
  Put(b, "WAVE");
  Put(b, "fmt ");
  Put(b, 16, 4);
  // Format code 3 is IEEE float and 1 is integer PCM.
  Put(b, kind == Sample::F32 ? 3 : 1, 2);
  Put(b, static_cast<std::uint32_t>(channels), 2);
  Put(b, static_cast<std::uint32_t>(rate), 4);
  // Bytes per second, then bytes per frame: 44100 Hz mono at 16 bits gives 88200 and 2.
  Put(b, static_cast<std::uint32_t>(rate * channels * bits / 8), 4);
  Put(b, static_cast<std::uint32_t>(channels * bits / 8), 2);
  Put(b, static_cast<std::uint32_t>(bits), 2);
  Put(b, "data");
  Put(b, static_cast<std::uint32_t>(data.size()), 4);
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Encodes the tone in memory with libvorbis. Samples go into the analysis state, come out as
// blocks, then as packets, and the Ogg stream collects the packets into pages that are appended to
// the result.
Bytes MakeOgg(int rate, int channels) {
  vorbis_info vi;
  vorbis_info_init(&vi);
  EXPECT_EQ(vorbis_encode_init_vbr(&vi, channels, rate, 0.5f), 0);
  vorbis_comment vc;
  vorbis_comment_init(&vc);
  vorbis_dsp_state vd;
  vorbis_analysis_init(&vd, &vi);
  vorbis_block vb;
  vorbis_block_init(&vd, &vb);
  ogg_stream_state os;
  ogg_stream_init(&os, 1);
  Bytes out;
  ogg_page page;
  // Without `flush` only pages that are full enough are written; with it, whatever is waiting is
  // forced out.
  auto write_pages = [&](bool flush) {
    while (flush ? ogg_stream_flush(&os, &page) : ogg_stream_pageout(&os, &page)) {
      out.insert(out.end(), page.header, page.header + page.header_len);
      out.insert(out.end(), page.body, page.body + page.body_len);
    }
  };
  ogg_packet header, comments, codes;
  vorbis_analysis_headerout(&vd, &vc, &header, &comments, &codes);
  ogg_stream_packetin(&os, &header);
  ogg_stream_packetin(&os, &comments);
  ogg_stream_packetin(&os, &codes);
  // Vorbis requires the audio data to begin on a new page, so the headers are flushed before any
  // of it is added.
  write_pages(true);
  const long frames = static_cast<long>(rate * kSeconds);
  for (long at = 0;; at += 1024) {
    // For 11025 frames this gives ten blocks of 1024, one of 785 and then 0. The clamp turns the
    // negative remainder of that last pass into the 0 that ends the stream.
    const long n = std::clamp(frames - at, 0L, 1024L);
    if (n > 0) {
      float** buf = vorbis_analysis_buffer(&vd, static_cast<int>(n));
      for (long i = 0; i < n; ++i)
        for (int c = 0; c < channels; ++c) buf[c][i] = static_cast<float>(Tone(rate, at + i, c));
    }
    vorbis_analysis_wrote(&vd, static_cast<int>(n));  // 0 marks the end
    // Every finished block is drained after each write, including the end mark, which releases the
    // last ones.
    while (vorbis_analysis_blockout(&vd, &vb) == 1) {
      vorbis_analysis(&vb, nullptr);
      vorbis_bitrate_addblock(&vb);
      ogg_packet packet;
      while (vorbis_bitrate_flushpacket(&vd, &packet)) {
        ogg_stream_packetin(&os, &packet);
        write_pages(false);
      }
    }
    if (n == 0) break;
  }
  write_pages(true);
  // The block and the analysis state are cleared before the vorbis_info they were set up with,
  // which must come last.
  ogg_stream_clear(&os);
  vorbis_block_clear(&vb);
  vorbis_dsp_clear(&vd);
  vorbis_comment_clear(&vc);
  vorbis_info_clear(&vi);
  return out;
}

// Pitch from rising zero crossings, level from the peak, over the clip's middle half.
struct Measured {
  double hz = 0, peak = 0, right_over_left = 0;
};
Measured Measure(const AudioClip& clip) {
  Measured m;
  // Skipping the first and last quarter keeps the edges of the clip, where resampling and encoding
  // distort most, out of the result. It also makes `from` greater than 0 for clips of four frames
  // or more, which the look back at frame i - 1 needs.
  const std::int64_t from = clip.Frames() / 4, to = clip.Frames() * 3 / 4;
  const float* s = clip.Samples();
  int crossings = 0;
  double dot = 0, energy = 0;
  for (std::int64_t i = from; i < to; ++i) {
    if (s[2 * i - 2] < 0 && s[2 * i] >= 0) ++crossings;
    m.peak = std::max(m.peak, std::fabs(static_cast<double>(s[2 * i])));
    dot += s[2 * i] * s[2 * i + 1];
    energy += s[2 * i] * s[2 * i];
  }
  // For a clip of 12000 frames the window is 6000 frames long; 125 crossings give 125 * 48000 /
  // 6000 = 1000 Hz.
  m.hz = crossings * AudioClip::kSampleRate / static_cast<double>(to - from);
  // 1 when both sides are equal, -1 when the right is the inverted left. The left side must not be
  // silent, as its energy is the divisor.
  m.right_over_left = dot / energy;
  return m;
}

TEST(ClipDecoding, WavAndOggOfAnyRateBecome48kStereoWithTheSamePitchAndLevel) {
  struct Case {
    const char* name;
    Bytes bytes;
    int channels;
    // Wider for Ogg than for WAV, because Vorbis is lossy and does not keep the peak exactly.
    double level_tolerance;
  };
  const Case cases[] = {
      {"wav 44.1k mono 16-bit", MakeWav(44100, 1, Sample::S16), 1, 0.02},
      {"wav 22.05k stereo 16-bit", MakeWav(22050, 2, Sample::S16), 2, 0.02},
      {"wav 48k mono 8-bit", MakeWav(48000, 1, Sample::U8), 1, 0.02},
      {"wav 96k stereo float", MakeWav(96000, 2, Sample::F32), 2, 0.02},
      {"ogg 44.1k mono", MakeOgg(44100, 1), 1, 0.05},
      {"ogg 48k stereo", MakeOgg(48000, 2), 2, 0.05},
      {"ogg 32k stereo", MakeOgg(32000, 2), 2, 0.05},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    auto clip = engine::DecodeClip("Sounds/Test", c.bytes, error);
    ASSERT_TRUE(clip) << error;
    EXPECT_EQ(clip->Path(), "Sounds/Test");
    EXPECT_NEAR(clip->Seconds(), kSeconds, 0.005);
    Measured m = Measure(*clip);
    // The tolerance is 10 Hz. One crossing more or less at the edge of the window changes the
    // result by about 8 Hz, so it still passes.
    EXPECT_NEAR(m.hz, kTone, kTone * 0.01);
    EXPECT_NEAR(m.peak, kLevel, c.level_tolerance);
    // Mono input must be copied to both sides, which gives 1; stereo input must keep its inverted
    // right channel.
    EXPECT_NEAR(m.right_over_left, c.channels == 1 ? 1.0 : -1.0, 0.05);
  }
}

TEST(ClipDecoding, BytesThatAreNoSoundGiveAnError) {
  const Bytes cases[] = {
      {},
      {'h', 'e', 'l', 'l', 'o'},
      {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'},  // no chunks
      {'O', 'g', 'g', 'S', 0, 2, 0, 0},                      // a torn first page
  };
  for (const Bytes& bytes : cases) {
    std::string error;
    EXPECT_EQ(engine::DecodeClip("x", bytes, error), nullptr);
    EXPECT_FALSE(error.empty());
  }
  // The first half of a good file: the header promises more data than there is.
  Bytes half = MakeOgg(44100, 1);
  half.resize(half.size() / 3);
  std::string error;
  auto clip = engine::DecodeClip("x", half, error);
  // Both outcomes are accepted for cut-off data: no clip at all, or one with only the part that
  // could be decoded.
  if (clip) {
    EXPECT_LT(clip->Seconds(), kSeconds);
  }
}

class ClipLoading : public ::testing::Test {
 protected:
  void SetUp() override {
    root = fs::temp_directory_path() / ("melodaria-clips-" + std::to_string(::getpid()));
    fs::create_directories(root / "Sounds/Piano");
    Write(root / "Sounds/Piano/C4.wav", MakeWav(44100, 1, Sample::S16));
    Write(root / "Sounds/Piano/D4.ogg", MakeOgg(44100, 1));
    // Begins with the right tag but holds no WAVE form, so the file is found and then fails to
    // decode.
    Write(root / "Sounds/Piano/Broken.wav", Bytes{'R', 'I', 'F', 'F', 'j', 'u', 'n', 'k'});
    engine::Resources::SetRoots({root});
    // Clips are cached by path, so one loaded earlier could hide the files just written.
    engine::ClearClipCache();
  }
  void TearDown() override {
    engine::ClearClipCache();
    engine::Resources::SetRoots({});
    fs::remove_all(root);
  }
  static void Write(const fs::path& p, const Bytes& b) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
  }
  fs::path root;
};

TEST_F(ClipLoading, FindsWavAndOggByPathWithoutExtensionAndCachesThem) {
  auto c4 = engine::LoadClip("Sounds/Piano/C4");
  auto d4 = engine::LoadClip("Sounds/Piano/D4");
  ASSERT_TRUE(c4);
  ASSERT_TRUE(d4);
  EXPECT_EQ(c4->Path(), "Sounds/Piano/C4");
  EXPECT_EQ(d4->Path(), "Sounds/Piano/D4");
  // Compares the pointers: the second load must return the same clip object, not an equal copy.
  EXPECT_EQ(engine::LoadClip("Sounds/Piano/C4"), c4);
}

TEST_F(ClipLoading, MissingClipIsSilentBrokenClipWarnsOnceByName) {
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(engine::LoadClip("Sounds/Drum/Bass Drum 1"), nullptr);
  // A path that leads out of the resource roots is treated like a missing clip.
  EXPECT_EQ(engine::LoadClip("../outside"), nullptr);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(err.find("Bass Drum"), std::string::npos) << err;

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(engine::LoadClip("Sounds/Piano/Broken"), nullptr);
  EXPECT_EQ(engine::LoadClip("Sounds/Piano/Broken"), nullptr);
  err = ::testing::internal::GetCapturedStderr();
  auto first = err.find("Sounds/Piano/Broken.wav");
  ASSERT_NE(first, std::string::npos) << err;
  // Searching on from just past the first match shows that the second load added no further
  // warning.
  EXPECT_EQ(err.find("Sounds/Piano/Broken.wav", first + 1), std::string::npos) << err;
}

}  // namespace
