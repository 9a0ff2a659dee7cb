/*
 * Decodes WAV and Ogg Vorbis bytes into float stereo at 48 kHz and caches the result by resource
 * path. LoadClip finds and reads the file, DecodeClip picks the decoder from the leading bytes,
 * and both decoders check rate and length and replace non-finite samples. WAV data always passes
 * through Convert, Vorbis data only when its rate differs. A failure comes back as a null clip
 * with a text in `error`, which LoadClip logs. The cache has no lock, so loading and clearing
 * belong on one thread.
 */
#include "engine/audio/AudioClip.hpp"

#include <SDL.h>
#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <array>
#include <climits>
#include <cmath>
#include <cstring>
#include <exception>
#include <map>

#include "engine/Log.hpp"
#include "engine/Resources.hpp"

namespace engine {
namespace {

constexpr int kOut = AudioClip::kChannels;

void Sanitize(std::vector<float>& samples) {
  // A float WAV may carry NaN or infinities; one of them would poison the whole mix.
  for (float& s : samples)
    if (!std::isfinite(s)) s = 0.0f;
}

// Converts interleaved audio of any SDL format, channel count and rate into float stereo at
// 48 kHz with SDL_AudioCVT, which resamples the whole buffer at once: an SDL_AudioStream loses
// the last few hundred frames of a resampled sound when flushed.
bool Convert(SDL_AudioFormat format, int channels, int rate, const std::uint8_t* data,
             std::size_t bytes, std::vector<float>& out, std::string& error) {
  SDL_AudioCVT cvt;
  const int needed = SDL_BuildAudioCVT(&cvt, format, static_cast<Uint8>(channels), rate,
                                       AUDIO_F32SYS, kOut, AudioClip::kSampleRate);
  // Negative is an error, 0 means the data already has the target format, and 1 means
  // SDL_ConvertAudio has work to do.
  if (needed < 0) {
    error = std::string("cannot convert the sound: ") + SDL_GetError();
    return false;
  }
  const std::size_t frame_bytes =
      static_cast<std::size_t>(SDL_AUDIO_BITSIZE(format) / 8) * static_cast<std::size_t>(channels);
  // Drops an incomplete last frame: 1003 bytes of 16-bit stereo, 4 bytes per frame, become 1000.
  // The callers make sure that channels is above 0, or this would divide by zero.
  bytes -= bytes % frame_bytes;
  const std::size_t mult = static_cast<std::size_t>(std::max(cvt.len_mult, 1));
  // SDL counts bytes in int, so the enlarged buffer has to fit one as well.
  if (bytes > static_cast<std::size_t>(INT_MAX) / mult) {
    error = "the sound is too large to convert";
    return false;
  }
  // SDL converts in place and needs len_mult times the input as room.
  out.assign((bytes * mult + sizeof(float) - 1) / sizeof(float), 0.0f);
  std::memcpy(out.data(), data, bytes);
  std::size_t result = bytes;
  if (needed) {
    cvt.buf = reinterpret_cast<Uint8*>(out.data());
    cvt.len = static_cast<int>(bytes);
    if (SDL_ConvertAudio(&cvt) != 0) {
      error = std::string("cannot convert the sound: ") + SDL_GetError();
      return false;
    }
    // len_mult is a worst case; len_cvt is how many bytes the conversion really produced.
    result = static_cast<std::size_t>(cvt.len_cvt);
  }
  out.resize(result / sizeof(float));
  // Clips may stay in the cache for long, so the spare conversion room is given back.
  out.shrink_to_fit();
  return true;
}

constexpr int kMaxRate = 768000;

std::string TooLongMessage() {
  return "the sound is longer than " + std::to_string(static_cast<int>(AudioClip::kMaxSeconds)) +
         " seconds";
}

// Checks the rate and the length before anything large is allocated.
bool Acceptable(double frames, int rate, std::string& error) {
  if (rate <= 0 || rate > kMaxRate) {
    error = "unusable sample rate " + std::to_string(rate);
    return false;
  }
  // The rate is known to be positive here. 28,800,000 frames at 48000 are exactly 600 seconds and
  // still pass.
  if (frames / rate > AudioClip::kMaxSeconds) {
    error = TooLongMessage();
    return false;
  }
  return true;
}

ClipPtr DecodeWav(std::string path, std::span<const std::uint8_t> bytes, std::string& error) {
  if (bytes.size() > INT_MAX) {
    error = "the file is too large";
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) {
    error = SDL_GetError();
    return nullptr;
  }
  SDL_AudioSpec spec;
  Uint8* buffer = nullptr;
  Uint32 length = 0;
  // The 1 makes SDL close rw, on failure too, so it must not be closed again here.
  if (!SDL_LoadWAV_RW(rw, 1, &spec, &buffer, &length)) {
    error = std::string("not a readable WAV file: ") + SDL_GetError();
    return nullptr;
  }
  std::vector<float> samples;
  // The lower bound of 1 only keeps the division defined when the header claims no channels; the
  // next statement then refuses the file.
  const double frames = static_cast<double>(length) /
                        (SDL_AUDIO_BITSIZE(spec.format) / 8 * std::max<int>(spec.channels, 1));
  bool ok = spec.channels > 0 && Acceptable(frames, spec.freq, error) &&
            Convert(spec.format, spec.channels, spec.freq, buffer, length, samples, error);
  // Convert has copied what it needs, so SDL's buffer is freed whether or not it succeeded.
  SDL_FreeWAV(buffer);
  if (!ok) {
    if (error.empty()) error = "the WAV file has no channels";
    return nullptr;
  }
  Sanitize(samples);
  return std::make_shared<const AudioClip>(std::move(path), std::move(samples));
}

// Lets vorbisfile read from memory as if from a file. The callbacks keep pos at or below the size,
// so the remaining length computed in MemRead cannot wrap around.
struct MemoryFile {
  std::span<const std::uint8_t> bytes;
  std::size_t pos = 0;
};

std::size_t MemRead(void* ptr, std::size_t size, std::size_t count, void* source) {
  auto* f = static_cast<MemoryFile*>(source);
  if (size == 0) return 0;
  // As with fread, only whole items are copied and counted: with 10 bytes left, size 4 and count 5
  // give 2 items, and 2 bytes remain.
  std::size_t n = std::min(count, (f->bytes.size() - f->pos) / size);
  std::memcpy(ptr, f->bytes.data() + f->pos, n * size);
  f->pos += n * size;
  return n;
}

int MemSeek(void* source, ogg_int64_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(source);
  ogg_int64_t base = whence == SEEK_SET   ? 0
                     : whence == SEEK_CUR ? static_cast<ogg_int64_t>(f->pos)
                                          : static_cast<ogg_int64_t>(f->bytes.size());
  ogg_int64_t to = base + offset;
  // Exactly the end is a valid target, because vorbisfile seeks there to learn the length.
  if (to < 0 || to > static_cast<ogg_int64_t>(f->bytes.size())) return -1;
  f->pos = static_cast<std::size_t>(to);
  return 0;
}

long MemTell(void* source) { return static_cast<long>(static_cast<MemoryFile*>(source)->pos); }

ClipPtr DecodeOgg(std::string path, std::span<const std::uint8_t> bytes, std::string& error) {
  MemoryFile file{bytes};
  OggVorbis_File vf;
  // No close callback: the bytes belong to the caller.
  const ov_callbacks callbacks{MemRead, MemSeek, nullptr, MemTell};
  if (ov_open_callbacks(&file, &vf, nullptr, 0, callbacks) != 0) {  // clears vf itself on failure
    error = "not a readable Ogg Vorbis file";
    return nullptr;
  }
  const vorbis_info* info = ov_info(&vf, -1);
  // Copied out because info points into vf and must not be used after ov_clear.
  const int rate = info ? static_cast<int>(info->rate) : 0;
  ogg_int64_t total = ov_pcm_total(&vf, -1);
  std::vector<float> stereo;
  // An unknown total is negative and counts as 0 here; the check inside the loop then enforces the
  // limit.
  bool ok = Acceptable(total > 0 ? static_cast<double>(total) : 0, rate, error);
  if (ok && total > 0) stereo.reserve(static_cast<std::size_t>(total) * kOut);
  const double max_frames = AudioClip::kMaxSeconds * rate;
  while (ok) {
    float** pcm = nullptr;
    int link = 0;
    // pcm points to buffers owned by vf that hold only until the next read, so the samples are
    // copied at once.
    long n = ov_read_float(&vf, &pcm, 4096, &link);
    if (n == 0) break;
    if (n == OV_HOLE) continue;  // a gap in the data: go on with what follows
    if (n < 0) {
      error = "damaged Ogg Vorbis data";
      ok = false;
      break;
    }
    const vorbis_info* li = ov_info(&vf, link);
    // A chained file may hold several streams, each with its own header. The channel count may
    // change between them, but the rate may not, since the whole clip is resampled in one go.
    if (!li || li->rate != rate || li->channels <= 0) {
      error = "the Ogg Vorbis stream changes its sample rate";
      ok = false;
      break;
    }
    // Vorbis orders 3 and 5+ channels as left, centre, right, ...; 4 as left, right, ...
    const int channels = li->channels;
    const float* left = pcm[0];
    // Mono goes to both sides; with more than two channels, all but the chosen pair are dropped.
    const float* right = channels == 1 ? pcm[0] : pcm[(channels == 3 || channels >= 5) ? 2 : 1];
    for (long i = 0; i < n; ++i) {
      stereo.push_back(left[i]);
      stereo.push_back(right[i]);
    }
    // Tested after each block, so at most 4096 frames are decoded beyond the limit.
    if (static_cast<double>(stereo.size()) / kOut > max_frames) {
      error = TooLongMessage();
      ok = false;
    }
  }
  ov_clear(&vf);
  if (!ok) return nullptr;
  // Done before resampling, which would spread a single NaN over its neighbours.
  Sanitize(stereo);
  if (rate != AudioClip::kSampleRate) {
    std::vector<float> resampled;
    if (!Convert(AUDIO_F32SYS, kOut, rate, reinterpret_cast<const std::uint8_t*>(stereo.data()),
                 stereo.size() * sizeof(float), resampled, error))
      return nullptr;
    stereo = std::move(resampled);
  }
  return std::make_shared<const AudioClip>(std::move(path), std::move(stereo));
}

struct ClipCache {
  std::vector<std::filesystem::path> roots;           // the roots the entries were found under
  std::map<std::string, ClipPtr, std::less<>> clips;  // nullptr: undecodable, warned once
};

ClipCache& Cache() {
  static ClipCache cache;
  return cache;
}

}  // namespace

AudioClip::AudioClip(std::string path, std::vector<float> samples)
    : path_(std::move(path)), samples_(std::move(samples)) {
  // Keeps the sample count even, so that every frame has both a left and a right value.
  if (samples_.size() % kChannels) samples_.pop_back();
}

ClipPtr DecodeClip(std::string path, std::span<const std::uint8_t> bytes, std::string& error) {
  error.clear();
  auto starts = [&](const char* magic, std::size_t at = 0) {
    std::size_t n = std::strlen(magic);
    return bytes.size() >= at + n && std::memcmp(bytes.data() + at, magic, n) == 0;
  };
  if (starts("OggS")) return DecodeOgg(std::move(path), bytes, error);
  // RIFF is a container for other formats too; the form type that makes it a WAV follows the
  // 4-byte tag and the 4-byte size, at byte 8.
  if ((starts("RIFF") || starts("RIFX")) && starts("WAVE", 8))
    return DecodeWav(std::move(path), bytes, error);
  error = "neither a WAV nor an Ogg Vorbis file";
  return nullptr;
}

ClipPtr LoadClip(std::string_view path) {
  ClipCache& cache = Cache();
  // SetRoots does not clear this cache, so a change of roots is noticed here on the next load.
  if (cache.roots != Resources::Roots()) {  // other roots, other files
    cache.clips.clear();
    cache.roots = Resources::Roots();
  }
  if (auto it = cache.clips.find(path); it != cache.clips.end()) return it->second;

  static constexpr std::array<std::string_view, 2> kExtensions{".wav", ".ogg"};
  auto file = Resources::Resolve(path, kExtensions);
  if (!file) return nullptr;  // a missing sound is silence, not an error; looked up again later
  ClipPtr clip;
  std::string error;
  try {
    // Read directly rather than through LoadBytes, which would keep the encoded file cached beside
    // the decoded clip.
    if (auto bytes = ReadFile(*file)) {
      clip = DecodeClip(std::string(path), *bytes, error);
    } else {
      error = "cannot read the file";
    }
  } catch (const std::exception& e) {  // out of memory on a huge file, most likely
    clip = nullptr;
    error = e.what();
  }
  if (!clip) log::Warn("sound ", file->string(), " is not played: ", error);
  // A null clip is stored as well, so a broken file is neither decoded nor reported again until
  // the cache is cleared.
  cache.clips.emplace(std::string(path), clip);
  return clip;
}

// Clips still held elsewhere live on through their shared pointers.
void ClearClipCache() { Cache().clips.clear(); }

}  // namespace engine
