#pragma once
// Renders the tone samples (one clip per key and instrument) and the interface sounds
// from a General MIDI sound font.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace tonegen {

constexpr int kLowestNote = 21;    // A0
constexpr int kHighestNote = 108;  // C8

// "C4" for 60, "A0" for 21, "C#4" for 61: sharps only, octave = note / 12 - 1.
std::string ToneName(int note);

struct Instrument {
  std::string folder;  // the folder under Sounds/, also the piano type's name
  int bank = 0;
  int program = 0;
};

struct UiNote {
  int note = 60;
  double at = 0.0;    // seconds from the start of the sound
  double hold = 0.1;  // seconds until the note is released
  int velocity = 80;
};

struct UiSound {
  std::string name;  // the clip's name under Sounds/UI/
  int bank = 0;
  int program = 0;
  float level = 0.35f;  // peak of the finished clip, full scale = 1
  std::vector<UiNote> notes;
};

struct Plan {
  std::vector<Instrument> instruments;
  std::vector<UiSound> ui;
};

// Malformed plans raise this with a message that names the bad entry.
struct PlanError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

Plan ParsePlan(std::string_view json);
Plan LoadPlan(const std::filesystem::path& file);

struct RenderSettings {
  int sampleRate = 48000;
  double hold = 1.2;    // seconds a key is held before its release
  double length = 2.5;  // longest clip, release tail included
  int velocity = 96;
  int reverbSend = 36;  // CC 91
};

using Samples = std::vector<float>;

// One synthesizer with the sound font loaded. Not shareable between threads; make one per worker.
class Renderer {
 public:
  // Throws std::runtime_error with a clear message when the sound font is missing or unreadable.
  Renderer(const std::filesystem::path& soundFont, const RenderSettings& settings);
  ~Renderer();
  Renderer(const Renderer&) = delete;
  Renderer& operator=(const Renderer&) = delete;

  bool HasPreset(int bank, int program) const;
  // Throws when the font has no preset at bank:program.
  void SelectProgram(int bank, int program);
  // Raw mono render of one key, at most settings.length long; silent when the preset has nothing
  // for it even an octave or three away.
  Samples RenderNote(int note);
  // A short phrase, rendered until silent (at most 0.6 s).
  Samples RenderPhrase(const UiSound& sound);

 private:
  Samples RenderKey(int key, int bendSemitones);
  void Settle();
  struct Impl;
  std::unique_ptr<Impl> impl_;
  RenderSettings settings_;
};

// Where a raw clip is cut: leading silence off, the tail up to where it falls below threshold.
struct Cut {
  std::size_t begin = 0;
  std::size_t end = 0;   // one past the last sample kept
  std::size_t fade = 0;  // samples faded out before end
  bool Empty() const { return end <= begin; }
};

// threshold: absolute level under which the clip counts as silent (the instrument's peak times
// a fixed ratio, so quiet notes keep the same tail level as loud ones).
Cut FindCut(std::span<const float> raw, float threshold, int sampleRate);

float Peak(std::span<const float> samples);

// Cuts, fades and scales a raw clip into 16-bit samples (rounded, clipped to full scale).
std::vector<std::int16_t> Finish(std::span<const float> raw, const Cut& cut, float gain);

// Canonical 44-byte-header PCM WAV, 16-bit mono.
std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int sampleRate);

// Writes through a temporary file and a rename, so a broken run leaves no half clip.
void WriteFileAtomic(const std::filesystem::path& file, std::span<const std::uint8_t> bytes);

}  // namespace tonegen
