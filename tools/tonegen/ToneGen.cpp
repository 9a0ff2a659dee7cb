/*
 * Reads a JSON plan of instruments and interface sounds, renders notes with FluidSynth as mono
 * float samples, and turns those into trimmed 16-bit WAV data. LoadPlan and ParsePlan give the
 * plan; a Renderer plays it; FindCut, Finish, EncodeWav and WriteFileAtomic then take a clip from
 * raw samples to a file. A Renderer plays on MIDI channel 0 of a single synthesizer, so its calls
 * share program, bend and reverb state. SelectProgram must come before RenderNote, and again after
 * RenderPhrase, which selects a program of its own; each render ends with Settle so that the next
 * begins quietly.
 */
#include "tools/tonegen/ToneGen.hpp"

#include <fluidsynth.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <iostream>
#include <mutex>
#include <nlohmann/json.hpp>
#include <set>
#include <sstream>

namespace tonegen {

namespace {

// Frames rendered per call, and the size of the left and right buffers, so no single synthesizer
// call may ask for more. It is also the step in which silence is judged: about 23 ms at 44100 Hz.
constexpr int kBlock = 1024;
// Below this the synthesizer's output counts as silence when deciding to stop rendering;
// far under any cut threshold, so stopping early never changes a finished clip.
constexpr float kSilence = 1e-6f;
constexpr int kBendRange = 48;  // semitones of the pitch wheel, for keys outside a preset

// Accepts 1 to 64 ASCII letters, digits, underscores and dashes. Dots and slashes are refused, so
// a name cannot span path components.
bool IsPlainName(const std::string& name) {
  if (name.empty() || name.size() > 64) return false;
  return std::all_of(name.begin(), name.end(), [](char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
           c == '-';
  });
}

// A missing key gives the fallback without a range check. The value is read as long long and
// compared before it is narrowed, so 4294967297 is refused rather than becoming 1; a value written
// as 60.0 is refused too, since JSON parsing makes it a float.
int IntField(const nlohmann::json& j, const char* key, int fallback, int lo, int hi,
             const std::string& where) {
  if (!j.contains(key)) return fallback;
  const auto& v = j.at(key);
  if (!v.is_number_integer()) throw PlanError(where + ": \"" + key + "\" must be a whole number");
  auto n = v.get<long long>();
  if (n < lo || n > hi) {
    throw PlanError(where + ": \"" + key + "\" must be from " + std::to_string(lo) + " to " +
                    std::to_string(hi));
  }
  return static_cast<int>(n);
}

double NumField(const nlohmann::json& j, const char* key, double fallback, double lo, double hi,
                const std::string& where) {
  if (!j.contains(key)) return fallback;
  const auto& v = j.at(key);
  if (!v.is_number()) throw PlanError(where + ": \"" + key + "\" must be a number");
  double d = v.get<double>();
  // Written as a negated "inside" test so that NaN, which fails both comparisons, is refused as
  // well.
  if (!(d >= lo && d <= hi)) {
    std::ostringstream msg;
    msg << where << ": \"" << key << "\" must be from " << lo << " to " << hi;
    throw PlanError(msg.str());
  }
  return d;
}

std::string NameField(const nlohmann::json& j, const char* key, const std::string& where) {
  if (!j.contains(key) || !j.at(key).is_string()) {
    throw PlanError(where + ": \"" + key + "\" (a name) is missing");
  }
  auto name = j.at(key).get<std::string>();
  if (!IsPlainName(name)) {
    throw PlanError(where + ": \"" + name + "\" is not a plain name (letters, digits, _ and -)");
  }
  return name;
}

// FluidSynth's log functions are global to the process, so they are set once however many
// renderers are built, even from several threads. Panics and errors go to stderr; a null function
// silences the other levels.
void QuietFluidLog() {
  static std::once_flag once;
  std::call_once(once, [] {
    auto toStderr = [](int, const char* message, void*) {
      std::cerr << "tonegen: fluidsynth: " << message << '\n';
    };
    fluid_set_log_function(FLUID_PANIC, toStderr, nullptr);
    fluid_set_log_function(FLUID_ERR, toStderr, nullptr);
    fluid_set_log_function(FLUID_WARN, nullptr, nullptr);
    fluid_set_log_function(FLUID_INFO, nullptr, nullptr);
    fluid_set_log_function(FLUID_DBG, nullptr, nullptr);
  });
}

}  // namespace

std::string ToneName(int note) {
  static constexpr std::array<const char*, 12> kNames{"C",  "C#", "D",  "D#", "E",  "F",
                                                      "F#", "G",  "G#", "A",  "A#", "B"};
  // The second remainder lifts negative values into 0 to 11. Note 60 gives pitch 0 and octave 60 /
  // 12 - 1 = 4, so C4; note -1 gives pitch 11 and octave -12 / 12 - 1 = -2, so B-2.
  int pitch = ((note % 12) + 12) % 12;
  // Whole division towards negative infinity keeps note 0 at C-1 and negatives consistent.
  int octave = (note - pitch) / 12 - 1;
  return std::string(kNames[pitch]) + std::to_string(octave);
}

// Checks the whole plan before returning it and throws PlanError at the first problem, so a caller
// never gets a partial plan. Entries are counted from 1 in messages, with the name added once it
// is known.
Plan ParsePlan(std::string_view text) {
  nlohmann::json root;
  try {
    root = nlohmann::json::parse(text);
  } catch (const nlohmann::json::exception& e) {
    throw PlanError(std::string("not valid JSON: ") + e.what());
  }
  if (!root.is_object() || !root.contains("instruments") || !root.at("instruments").is_array()) {
    throw PlanError("an \"instruments\" list is missing");
  }
  Plan plan;
  std::set<std::string> folders;
  for (std::size_t i = 0; i < root.at("instruments").size(); ++i) {
    const auto& j = root.at("instruments").at(i);
    std::string where = "instrument " + std::to_string(i + 1);
    if (!j.is_object()) throw PlanError(where + ": not an object");
    Instrument in;
    in.folder = NameField(j, "folder", where);
    where += " (" + in.folder + ")";
    // Reserved, because an instrument with this folder name would mix its clips with the interface
    // sounds. The comparison is case-sensitive.
    if (in.folder == "UI") throw PlanError(where + ": the folder UI holds the interface sounds");
    if (!folders.insert(in.folder).second) throw PlanError(where + ": named twice");
    in.bank = IntField(j, "bank", 0, 0, 16383, where);
    in.program = IntField(j, "program", 0, 0, 127, where);
    plan.instruments.push_back(in);
  }
  if (plan.instruments.empty()) throw PlanError("the \"instruments\" list is empty");

  // The "ui" list is optional and may be empty, unlike "instruments".
  if (root.contains("ui")) {
    if (!root.at("ui").is_array()) throw PlanError("\"ui\" must be a list");
    std::set<std::string> names;
    for (std::size_t i = 0; i < root.at("ui").size(); ++i) {
      const auto& j = root.at("ui").at(i);
      std::string where = "interface sound " + std::to_string(i + 1);
      if (!j.is_object()) throw PlanError(where + ": not an object");
      UiSound s;
      s.name = NameField(j, "name", where);
      where += " (" + s.name + ")";
      if (!names.insert(s.name).second) throw PlanError(where + ": named twice");
      s.bank = IntField(j, "bank", 0, 0, 16383, where);
      s.program = IntField(j, "program", 0, 0, 127, where);
      s.level = static_cast<float>(NumField(j, "level", 0.35, 0.01, 1.0, where));
      if (!j.contains("notes") || !j.at("notes").is_array() || j.at("notes").empty()) {
        throw PlanError(where + ": \"notes\" must be a non-empty list");
      }
      for (const auto& n : j.at("notes")) {
        if (!n.is_object()) throw PlanError(where + ": a note is not an object");
        UiNote note;
        note.note = IntField(n, "note", 60, 0, 127, where);
        // Start and hold may each reach half a second, so a note can end at 1.0 s, while
        // RenderPhrase stops at 0.6 s and cuts off what is left.
        note.at = NumField(n, "at", 0.0, 0.0, 0.5, where);
        note.hold = NumField(n, "hold", 0.1, 0.005, 0.5, where);
        // Starts at 1 because MIDI treats a note-on with velocity 0 as a note-off.
        note.velocity = IntField(n, "velocity", 80, 1, 127, where);
        s.notes.push_back(note);
      }
      plan.ui.push_back(std::move(s));
    }
  }
  return plan;
}

Plan LoadPlan(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PlanError("cannot read the instrument list " + file.string());
  std::ostringstream text;
  text << in.rdbuf();
  try {
    return ParsePlan(text.str());
  } catch (const PlanError& e) {
    // Puts the path in front of the parser's message, since ParsePlan sees only text and cannot
    // tell which file it came from.
    throw PlanError(file.string() + ": " + e.what());
  }
}

// Owns the FluidSynth objects. The font pointer belongs to the synthesizer and is not freed here.
struct Renderer::Impl {
  fluid_settings_t* settings = nullptr;
  fluid_synth_t* synth = nullptr;
  fluid_sfont_t* font = nullptr;
  int fontId = -1;
  std::vector<float> left = std::vector<float>(kBlock), right = std::vector<float>(kBlock);

  // The synthesizer uses the settings, so it goes first. The null checks matter when the Renderer
  // constructor throws halfway: impl_ already exists then and is destroyed with whatever had been
  // created.
  ~Impl() {
    if (synth) delete_fluid_synth(synth);
    if (settings) delete_fluid_settings(settings);
  }

  // Renders frames into out (mono), returns the block's peak.
  float Write(Samples& out, int frames) {
    float peak = 0.0f;
    while (frames > 0) {
      // Splits long requests to fit the buffers: 2500 frames are rendered as 1024, 1024 and 452.
      int n = std::min(frames, kBlock);
      fluid_synth_write_float(synth, n, left.data(), 0, 1, right.data(), 0, 1);
      for (int i = 0; i < n; ++i) {
        // Averaging the sides keeps a centred sound at its level, and the mono result cannot
        // exceed the louder side.
        float m = 0.5f * (left[i] + right[i]);
        peak = std::max(peak, std::fabs(m));
        out.push_back(m);
      }
      frames -= n;
    }
    return peak;
  }
};

// Checks the file before creating anything, so a wrong path gives a clear message. The settings
// are filled in before new_fluid_synth because the synthesizer is built from them. No program is
// selected yet when the constructor returns.
Renderer::Renderer(const std::filesystem::path& soundFont, const RenderSettings& settings)
    : impl_(std::make_unique<Impl>()), settings_(settings) {
  QuietFluidLog();
  std::error_code ec;
  // With the error_code form, a path that cannot be examined counts as not found instead of
  // throwing a filesystem error.
  if (!std::filesystem::is_regular_file(soundFont, ec)) {
    throw std::runtime_error("sound font not found: " + soundFont.string() +
                             " (Debian package fluid-soundfont-gm; see scripts/install-deps,"
                             " or pass --soundfont FILE)");
  }
  if (!fluid_is_soundfont(soundFont.c_str())) {
    throw std::runtime_error("not a SoundFont 2 file: " + soundFont.string());
  }
  impl_->settings = new_fluid_settings();
  if (!impl_->settings) throw std::runtime_error("cannot create synthesizer settings");
  auto* s = impl_->settings;
  fluid_settings_setnum(s, "synth.sample-rate", settings.sampleRate);
  // Only the samples of the selected preset are read: quick start, little memory per worker.
  fluid_settings_setint(s, "synth.dynamic-sample-loading", 1);
  fluid_settings_setint(s, "synth.cpu-cores", 1);
  // Turns off the synthesizer's own locking, so one Renderer must not be used by two threads at
  // once.
  fluid_settings_setint(s, "synth.threadsafe-api", 0);
  fluid_settings_setint(s, "synth.chorus.active", 0);
  fluid_settings_setint(s, "synth.reverb.active", 1);
  // A small, soft room: the clips are played dry by the mixer.
  fluid_settings_setnum(s, "synth.reverb.room-size", 0.45);
  fluid_settings_setnum(s, "synth.reverb.damp", 0.4);
  fluid_settings_setnum(s, "synth.reverb.width", 1.0);
  fluid_settings_setnum(s, "synth.reverb.level", 0.6);
  impl_->synth = new_fluid_synth(s);
  if (!impl_->synth) throw std::runtime_error("cannot create the synthesizer");
  // The final 0 keeps FluidSynth from assigning presets to channels on load; SelectProgram does
  // that explicitly.
  impl_->fontId = fluid_synth_sfload(impl_->synth, soundFont.c_str(), 0);
  if (impl_->fontId == FLUID_FAILED) {
    throw std::runtime_error("cannot load the sound font " + soundFont.string());
  }
  impl_->font = fluid_synth_get_sfont_by_id(impl_->synth, impl_->fontId);
}

// Defined here because unique_ptr needs the complete Impl to delete it.
Renderer::~Renderer() = default;

bool Renderer::HasPreset(int bank, int program) const {
  return fluid_sfont_get_preset(impl_->font, bank, program) != nullptr;
}

// Throws when the preset is missing, so a clip is never rendered with a substitute. The
// controllers are set after each selection to give every preset the same volume, pan and effect
// sends.
void Renderer::SelectProgram(int bank, int program) {
  if (!HasPreset(bank, program)) {
    throw std::runtime_error("the sound font has no preset " + std::to_string(bank) + ":" +
                             std::to_string(program));
  }
  if (fluid_synth_program_select(impl_->synth, 0, impl_->fontId, bank, program) != FLUID_OK) {
    throw std::runtime_error("cannot select preset " + std::to_string(bank) + ":" +
                             std::to_string(program));
  }
  fluid_synth_cc(impl_->synth, 0, 7, 100);  // volume
  fluid_synth_cc(impl_->synth, 0, 10, 64);  // pan: centre
  fluid_synth_cc(impl_->synth, 0, 91, settings_.reverbSend);
  fluid_synth_cc(impl_->synth, 0, 93, 0);  // chorus send
}

Samples Renderer::RenderNote(int note) {
  Samples out = RenderKey(note, 0);
  // Some presets stop short of the keyboard's ends (the organ and strings of the GM font end at
  // C7): such a key plays the nearest octave inside the range, bent to the key's pitch.
  for (int octaves = 1; Peak(out) < kSilence * 10 && octaves <= 3; ++octaves) {
    for (int shift : {-12 * octaves, 12 * octaves}) {
      int source = note + shift;
      if (source < 0 || source > 127) continue;
      out = RenderKey(source, -shift);
      // Leaves only the inner loop; the outer one then ends because its own peak test fails.
      if (Peak(out) >= kSilence * 10) break;
    }
  }
  return out;
}

// Holds the key for the set time, releases it and goes on until the length limit or until the
// sound has died away. The result can therefore be shorter than the limit.
Samples Renderer::RenderKey(int key, int bendSemitones) {
  const int total = static_cast<int>(std::lround(settings_.length * settings_.sampleRate));
  const int hold = static_cast<int>(std::lround(settings_.hold * settings_.sampleRate));
  Samples out;
  out.reserve(total);
  if (bendSemitones != 0) {
    // On a 48-semitone wheel an octave is exactly 2048 steps.
    fluid_synth_pitch_wheel_sens(impl_->synth, 0, kBendRange);
    // The wheel's centre is 8192. Up 12 semitones gives 8192 + 2048 = 10240, and the farthest
    // shift, 36, gives 14336 or 2048, inside the 14-bit range. It is set before the note starts so
    // the attack already has the right pitch.
    fluid_synth_pitch_bend(impl_->synth, 0, 8192 + bendSemitones * 8192 / kBendRange);
  }
  fluid_synth_noteon(impl_->synth, 0, key, settings_.velocity);
  impl_->Write(out, hold);
  fluid_synth_noteoff(impl_->synth, 0, key);
  int quiet = 0;
  while (static_cast<int>(out.size()) < total && quiet < 4) {
    int n = std::min(kBlock, total - static_cast<int>(out.size()));
    // Four quiet blocks in a row are needed and a louder one resets the count, so a short dip in a
    // beating or tremolo tail does not end the clip.
    quiet = impl_->Write(out, n) < kSilence ? quiet + 1 : 0;
  }
  Settle();
  // The bend belongs to the channel and would detune the next key. It is undone after Settle, when
  // the bent voices are already stopped.
  if (bendSemitones != 0) fluid_synth_pitch_bend(impl_->synth, 0, 8192);
  return out;
}

// Turns the notes into a timeline of on and off events, renders the gaps between them, then lets
// the tail ring out.
Samples Renderer::RenderPhrase(const UiSound& sound) {
  SelectProgram(sound.bank, sound.program);
  struct Event {
    int frame;
    bool on;
    int note;
    int velocity;
  };
  std::vector<Event> events;
  for (const auto& n : sound.notes) {
    int on = static_cast<int>(std::lround(n.at * settings_.sampleRate));
    // At least one frame of hold keeps each note's off after its own on once the list is sorted.
    int off = on + std::max(1, static_cast<int>(std::lround(n.hold * settings_.sampleRate)));
    events.push_back({on, true, n.note, n.velocity});
    events.push_back({off, false, n.note, 0});
  }
  // Events on the same frame keep their list order. If a note ends at 0.1 s and the next entry
  // repeats it at 0.1 s, the off is sent first and the new note is not cut.
  std::stable_sort(events.begin(), events.end(),
                   [](const Event& a, const Event& b) { return a.frame < b.frame; });
  const int total = settings_.sampleRate * 6 / 10;  // interface sounds stay short
  Samples out;
  for (const auto& e : events) {
    if (e.frame > static_cast<int>(out.size())) {
      // Capped at the total, which is 26460 frames at 44100 Hz. Events past it add no frames; they
      // still reach the synthesizer, and Settle stops whatever they started.
      impl_->Write(out, std::min(e.frame, total) - static_cast<int>(out.size()));
    }
    if (e.on) {
      fluid_synth_noteon(impl_->synth, 0, e.note, e.velocity);
    } else {
      fluid_synth_noteoff(impl_->synth, 0, e.note);
    }
  }
  int quiet = 0;
  while (static_cast<int>(out.size()) < total && quiet < 4) {
    int n = std::min(kBlock, total - static_cast<int>(out.size()));
    quiet = impl_->Write(out, n) < kSilence ? quiet + 1 : 0;
  }
  Settle();
  return out;
}

// Stops every voice and lets the room die away, so the next note starts in silence.
void Renderer::Settle() {
  // Channel -1 means all channels. This ends the voices but not the reverb, which the loop below
  // renders away.
  fluid_synth_all_sounds_off(impl_->synth, -1);
  Samples scratch;
  scratch.reserve(kBlock);
  // An upper bound of about four seconds, 172 blocks at 44100 Hz, so the loop ends even if the
  // output never falls below a tenth of kSilence.
  for (int i = 0; i < 4 * settings_.sampleRate / kBlock; ++i) {
    scratch.clear();
    if (impl_->Write(scratch, kBlock) < kSilence * 0.1f) break;
  }
}

// Largest absolute value; an empty span gives 0 and so counts as silent.
float Peak(std::span<const float> samples) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  return peak;
}

// Finds the part to keep, from just before the first sample above the threshold to just after the
// last. For 44100 samples at 44100 Hz, loud from index 100 to 9999, onset is 100 and tail 10000;
// the cut runs from 56 to 10441 with a fade of 882. When nothing is louder than the threshold, a
// default Cut is returned.
Cut FindCut(std::span<const float> raw, float threshold, int sampleRate) {
  Cut cut;
  auto loud = [threshold](float s) { return std::fabs(s) > threshold; };
  auto first = std::find_if(raw.begin(), raw.end(), loud);
  if (first == raw.end()) return cut;
  auto last = std::find_if(raw.rbegin(), raw.rend(), loud);
  const std::size_t lead = static_cast<std::size_t>(sampleRate) / 1000;  // 1 ms before the onset
  const std::size_t trail = static_cast<std::size_t>(sampleRate) / 100;  // 10 ms past the tail
  std::size_t onset = static_cast<std::size_t>(first - raw.begin());
  // The reverse search counts from the back, so subtracting gives the index one past the last loud
  // sample.
  std::size_t tail = raw.size() - static_cast<std::size_t>(last - raw.rbegin());
  cut.begin = onset > lead ? onset - lead : 0;
  cut.end = std::min(raw.size(), tail + trail);
  // A tail still sounding at the length limit gets a long fade; a finished one only a short
  // fade so the last sample is exactly zero.
  bool capped = tail + trail >= raw.size();
  std::size_t fade = static_cast<std::size_t>(sampleRate) * (capped ? 200 : 20) / 1000;
  // At most half the clip, so a very short sound keeps its attack.
  cut.fade = std::min(fade, (cut.end - cut.begin) / 2);
  return cut;
}

// Applies the gain and the closing fade and converts to 16 bits. An empty cut, or one reaching
// past the samples, gives an empty result.
std::vector<std::int16_t> Finish(std::span<const float> raw, const Cut& cut, float gain) {
  std::vector<std::int16_t> out;
  if (cut.Empty() || cut.end > raw.size()) return out;
  const std::size_t n = cut.end - cut.begin;
  out.reserve(n);
  const std::size_t fadeFrom = n - cut.fade;
  for (std::size_t i = 0; i < n; ++i) {
    double v = static_cast<double>(raw[cut.begin + i]) * gain;
    if (i >= fadeFrom) {
      // Half a cosine from 1 down to 0 at the last sample.
      double t = static_cast<double>(i - fadeFrom + 1) / static_cast<double>(cut.fade);
      // With a fade of 4, t runs 0.25, 0.5, 0.75, 1 and the factor is about 0.85, 0.5, 0.15, 0. A
      // fade of 0 never gets here, so nothing is divided by zero.
      double g = 0.5 * (1.0 + std::cos(3.14159265358979323846 * t));
      v *= g;
    }
    // Clamped before narrowing, since a gain that lifts a sample beyond full scale would otherwise
    // overflow 16 bits. Both limits are 32767, so -32768 never occurs.
    double scaled = std::clamp(v * 32767.0, -32767.0, 32767.0);
    out.push_back(static_cast<std::int16_t>(std::lround(scaled)));
  }
  return out;
}

// Builds a mono 16-bit PCM file in memory: a 44-byte header, then the samples. The writers share
// the position "at", so the order of the calls is the file layout. Shifting out the low byte first
// gives little-endian data on any machine.
std::vector<std::uint8_t> EncodeWav(std::span<const std::int16_t> samples, int sampleRate) {
  const std::uint32_t channels = 1, bits = 16;
  const std::uint32_t dataBytes = static_cast<std::uint32_t>(samples.size() * 2);
  std::vector<std::uint8_t> b(44 + dataBytes);
  std::size_t at = 0;
  auto tag = [&](const char* t) {
    for (int i = 0; i < 4; ++i) b[at++] = static_cast<std::uint8_t>(t[i]);
  };
  auto u16 = [&](std::uint32_t v) {
    b[at++] = static_cast<std::uint8_t>(v & 0xff);
    b[at++] = static_cast<std::uint8_t>((v >> 8) & 0xff);
  };
  auto u32 = [&](std::uint32_t v) {
    u16(v & 0xffff);
    u16(v >> 16);
  };
  tag("RIFF");
  // The RIFF size leaves out its own tag and size field, 8 bytes: 100 samples make 200 data bytes,
  // a 244-byte file and a value of 236 here.
  u32(36 + dataBytes);
  tag("WAVE");
  tag("fmt ");
  u32(16);
  u16(1);  // PCM
  u16(channels);
  u32(static_cast<std::uint32_t>(sampleRate));
  // Bytes per second, 88200 at 44100 Hz; the next field is the bytes per frame, 2.
  u32(static_cast<std::uint32_t>(sampleRate) * channels * bits / 8);
  u16(channels * bits / 8);
  u16(bits);
  tag("data");
  u32(dataBytes);
  for (std::int16_t s : samples) u16(static_cast<std::uint16_t>(s));
  return b;
}

// Writes to a sibling ".part" file and renames it, so the target name never shows a half-written
// file. Being in the same directory, the two are normally on one file system, as a rename needs.
void WriteFileAtomic(const std::filesystem::path& file, std::span<const std::uint8_t> bytes) {
  std::filesystem::create_directories(file.parent_path());
  auto temp = file;
  temp += ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    out.flush();
    // Stream errors persist, so this one test covers opening, writing and flushing. The removal
    // uses an error_code so that its own failure cannot replace the exception thrown here.
    if (!out) {
      std::error_code ec;
      std::filesystem::remove(temp, ec);
      throw std::runtime_error("cannot write " + file.string());
    }
  }
  // Runs after the inner block has closed the stream, and replaces an existing target.
  std::filesystem::rename(temp, file);
}

}  // namespace tonegen
