// tonegen: renders Sounds/<Instrument>/<Tone>.wav for every key A0..C8 and Sounds/UI/<Name>.wav
// from a General MIDI sound font and the instrument list.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tools/tonegen/ToneGen.hpp"

namespace fs = std::filesystem;

namespace {

// Used when --soundfont is not given; the usage text prints it too.
constexpr const char* kDefaultFont = "/usr/share/sounds/sf2/FluidR3_GM.sf2";
// Every instrument's loudest note peaks here; the others keep their level relative to it.
constexpr float kInstrumentPeak = 0.7079458f;  // -3 dBFS
// A tail ends where it falls this far below the instrument's loudest peak.
constexpr float kTailRatio = 0.001f;  // -60 dB

// jobs = 0 means "not given" and is replaced by the hardware thread count in main; --jobs itself
// rejects 0.
struct Options {
  fs::path soundFont = kDefaultFont;
  fs::path list;
  fs::path out;
  unsigned jobs = 0;
};

// The stream is a parameter because --help prints to standard output and a bad command line to
// standard error.
void Usage(std::ostream& os) {
  os << "usage: tonegen --instruments LIST.json --out ASSET_ROOT\n"
        "               [--soundfont FILE.sf2] [--jobs N]\n"
        "  Writes ASSET_ROOT/Sounds/<folder>/<tone>.wav for notes 21..108 of every instrument\n"
        "  of the list and ASSET_ROOT/Sounds/UI/<name>.wav for its interface sounds.\n"
        "  --soundfont defaults to "
     << kDefaultFont << ".\n";
}

// Returns false after printing the reason; main then adds the usage text. A repeated option
// overrides the earlier one, and --help exits at once, before the required options are checked.
bool ParseArgs(int argc, char** argv, Options& o) {
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument and moves i past it, so the loop does not read the value as an
    // option. Whatever follows is accepted, even if it starts with dashes.
    auto value = [&]() -> const char* {
      if (i + 1 >= argc) {
        std::cerr << "tonegen: " << a << " needs a value\n";
        return nullptr;
      }
      return argv[++i];
    };
    if (a == "-h" || a == "--help") {
      Usage(std::cout);
      std::exit(0);
    } else if (a == "--soundfont") {
      auto v = value();
      if (!v) return false;
      o.soundFont = v;
    } else if (a == "--instruments") {
      auto v = value();
      if (!v) return false;
      o.list = v;
    } else if (a == "--out") {
      auto v = value();
      if (!v) return false;
      o.out = v;
    } else if (a == "--jobs") {
      auto v = value();
      if (!v) return false;
      char* end = nullptr;
      long n = std::strtol(v, &end, 10);
      // *end rejects trailing text such as "8x". An empty value parses as 0 and fails n < 1; a
      // number too big for long is clamped by strtol and fails n > 256.
      if (!end || *end || n < 1 || n > 256) {
        std::cerr << "tonegen: --jobs needs a number from 1 to 256\n";
        return false;
      }
      o.jobs = static_cast<unsigned>(n);
    } else {
      std::cerr << "tonegen: unknown argument " << a << "\n";
      return false;
    }
  }
  if (o.list.empty() || o.out.empty()) {
    std::cerr << "tonegen: --instruments and --out are required\n";
    return false;
  }
  return true;
}

// Outcome of one task. A non-empty error makes the whole run exit with 1; warnings are printed but
// leave the exit status alone.
struct Result {
  std::string error;
  std::vector<std::string> warnings;
  std::size_t clips = 0;
  std::uintmax_t bytes = 0;
};

// Clips of an earlier run that this run did not write (a note the font left silent, a renamed
// sound) would still be found by the loader.
void RemoveStale(const fs::path& folder, const std::set<std::string>& written) {
  // Call this after the folder's clips are written, with their names without extension. Each task
  // passes only its own folder, so workers do not delete each other's files; this relies on the
  // plan refusing duplicate folders and the name "UI".
  std::error_code ec;
  if (!fs::is_directory(folder, ec)) return;
  for (const auto& entry : fs::directory_iterator(folder, ec)) {
    const auto& p = entry.path();
    if (p.extension() == ".wav" && !written.count(p.stem().string())) fs::remove(p, ec);
    if (p.extension() == ".part") fs::remove(p, ec);
  }
}

std::uintmax_t WriteClip(const fs::path& file, std::span<const std::int16_t> pcm, int rate) {
  auto bytes = tonegen::EncodeWav(pcm, rate);
  tonegen::WriteFileAtomic(file, bytes);
  // The file size with its 44-byte header, for the total in the summary.
  return bytes.size();
}

// One instrument from start to end on its own synthesizer, notes in a fixed order: the output
// does not depend on how many workers run or which one takes the instrument.
Result RenderInstrument(const Options& o, const tonegen::RenderSettings& rs,
                        const tonegen::Instrument& in) {
  Result r;
  tonegen::Renderer renderer(o.soundFont, rs);
  renderer.SelectProgram(in.bank, in.program);
  // All 88 keys are kept in memory because the gain and the tail threshold depend on the loudest
  // of them, known only after the last render. At 2.5 s and 48 kHz that is up to about 42 MB per
  // instrument being rendered.
  std::vector<tonegen::Samples> raw;
  float peak = 0.0f;
  for (int note = tonegen::kLowestNote; note <= tonegen::kHighestNote; ++note) {
    raw.push_back(renderer.RenderNote(note));
    peak = std::max(peak, tonegen::Peak(raw.back()));
  }
  // Also guards the division below. Nothing has been written or removed at this point.
  if (peak <= 0.0f) {
    r.error = in.folder + ": the preset is silent on every key";
    return r;
  }
  // One gain for every key keeps their relative loudness. With a peak of 0.25 the gain is about
  // 2.83, so a key peaking at 0.125 ends near 0.354.
  const float gain = kInstrumentPeak / peak;
  const fs::path folder = o.out / "Sounds" / in.folder;
  std::set<std::string> written;
  for (int note = tonegen::kLowestNote; note <= tonegen::kHighestNote; ++note) {
    const auto& clip = raw[static_cast<std::size_t>(note - tonegen::kLowestNote)];
    const std::string tone = tonegen::ToneName(note);
    // The threshold is on the raw scale, before the gain: a peak of 0.25 gives 0.00025.
    auto cut = tonegen::FindCut(clip, peak * kTailRatio, rs.sampleRate);
    if (cut.Empty()) {
      r.warnings.push_back(in.folder + " " + tone + ": silent in the sound font, no clip");
      continue;
    }
    r.bytes += WriteClip(folder / (tone + ".wav"), tonegen::Finish(clip, cut, gain), rs.sampleRate);
    // Recorded only once the file is written. If a write throws, the function is left before
    // RemoveStale and no older clip is deleted.
    written.insert(tone);
    ++r.clips;
  }
  RemoveStale(folder, written);
  return r;
}

Result RenderUi(const Options& o, const tonegen::RenderSettings& rs,
                const std::vector<tonegen::UiSound>& sounds) {
  Result r;
  if (sounds.empty()) return r;
  // One renderer serves all the sounds. There is no SelectProgram call here because each UiSound
  // carries its own bank and program into RenderPhrase.
  tonegen::Renderer renderer(o.soundFont, rs);
  const fs::path folder = o.out / "Sounds" / "UI";
  std::set<std::string> written;
  for (const auto& s : sounds) {
    auto clip = renderer.RenderPhrase(s);
    float peak = tonegen::Peak(clip);
    auto cut = tonegen::FindCut(clip, peak * kTailRatio, rs.sampleRate);
    // A zero peak must be caught before s.level / peak is computed below.
    if (peak <= 0.0f || cut.Empty()) {
      r.warnings.push_back("UI " + s.name + ": silent, no clip");
      continue;
    }
    // Unlike keys, each sound is scaled by its own peak to its own level: peak 0.2 and level 0.35
    // give a gain of 1.75.
    r.bytes += WriteClip(folder / (s.name + ".wav"), tonegen::Finish(clip, cut, s.level / peak),
                         rs.sampleRate);
    written.insert(s.name);
    ++r.clips;
  }
  RemoveStale(folder, written);
  return r;
}

}  // namespace

// Exit codes: 2 for a bad command line, 1 when the plan, the font or any task fails, 0 otherwise,
// even with warnings.
int main(int argc, char** argv) {
  Options o;
  if (!ParseArgs(argc, argv, o)) {
    Usage(std::cerr);
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  tonegen::Plan plan;
  try {
    plan = tonegen::LoadPlan(o.list);
    // Fail once, clearly, before any worker starts.
    tonegen::Renderer probe(o.soundFont, {});
    // Throws into the catch below, so the first missing preset ends the run with the entry's name.
    // The probe lives only inside this try block and is gone before the workers load their own
    // fonts.
    auto check = [&probe](const std::string& what, int bank, int program) {
      if (!probe.HasPreset(bank, program)) {
        throw std::runtime_error(what + ": the sound font has no preset " + std::to_string(bank) +
                                 ":" + std::to_string(program));
      }
    };
    for (const auto& in : plan.instruments) check(in.folder, in.bank, in.program);
    for (const auto& s : plan.ui) check("UI " + s.name, s.bank, s.program);
  } catch (const std::exception& e) {
    std::cerr << "tonegen: " << e.what() << "\n";
    return 1;
  }

  const tonegen::RenderSettings rs;
  // Task i < instruments: that instrument; the last task: the interface sounds.
  const std::size_t tasks = plan.instruments.size() + 1;
  // Sized up front so that each worker writes to its own slot without a lock and the vector never
  // reallocates. It also makes the messages come out in plan order, whichever task finishes first.
  std::vector<Result> results(tasks);
  std::atomic<std::size_t> next{0};
  auto worker = [&] {
    // The atomic next++ hands each index to exactly one worker; a worker stops when it draws an
    // index past the end.
    for (std::size_t t = next++; t < tasks; t = next++) {
      // An exception leaving a thread function would terminate the program. Catching per task lets
      // the worker go on with the next one. A task that throws adds nothing to the totals, even
      // for clips it had already written.
      try {
        results[t] = t < plan.instruments.size() ? RenderInstrument(o, rs, plan.instruments[t])
                                                 : RenderUi(o, rs, plan.ui);
      } catch (const std::exception& e) {
        results[t].error = e.what();
      }
    }
  };
  // hardware_concurrency() may return 0 when the count is unknown, hence the floor of 1.
  unsigned jobs = o.jobs ? o.jobs : std::max(1u, std::thread::hardware_concurrency());
  // More workers than tasks would sit idle: 3 instruments make 4 tasks, so 16 hardware threads
  // still give 4 jobs.
  jobs = static_cast<unsigned>(std::min<std::size_t>(jobs, tasks));
  std::vector<std::thread> pool;
  // Starts at 1 because the main thread is a worker too; with one job no thread is created.
  for (unsigned i = 1; i < jobs; ++i) pool.emplace_back(worker);
  worker();
  // The results may be read only after every worker has finished.
  for (auto& t : pool) t.join();

  int status = 0;
  std::size_t clips = 0;
  std::uintmax_t bytes = 0;
  for (const auto& r : results) {
    for (const auto& w : r.warnings) std::cerr << "tonegen: warning: " << w << "\n";
    // One failed task sets the exit status, but the results of the others are still reported and
    // counted.
    if (!r.error.empty()) {
      std::cerr << "tonegen: " << r.error << "\n";
      status = 1;
    }
    clips += r.clips;
    bytes += r.bytes;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  // The job count shown is the one after the cap, and MB means 1,000,000 bytes.
  std::printf("tonegen: %zu instruments, %zu clips, %.1f MB in %.1f s (%u jobs)\n",
              plan.instruments.size(), clips, static_cast<double>(bytes) / 1e6, seconds, jobs);
  return status;
}
