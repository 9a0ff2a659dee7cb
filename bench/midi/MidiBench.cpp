// Parsing speed of the MIDI reader, side by side with libsmf (in process) and midicsv (as a
// process on a temporary file), on the same generated files. Ends with a table of bytes per
// second and our ratio to each. Each reader's time includes freeing what it made.
#include <benchmark/benchmark.h>
#include <smf.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <random>
#include <string>
#include <vector>

#include "midi/MidiFile.hpp"

// POSIX leaves the declaration of environ to the program. RunMidicsv hands it to posix_spawnp, so
// midicsv runs with our own environment.
extern char** environ;

// Every operator new of the process is counted, to show what one parse allocates per event.
namespace {
std::atomic<long> g_allocations{0};
}
[[gnu::noinline]] void* operator new(std::size_t size) {
  // Relaxed order is enough: the counter is only compared with itself and guards no other data.
  g_allocations.fetch_add(1, std::memory_order_relaxed);
  // malloc(0) may return null, which would look like exhausted memory here, so an empty request
  // asks for one byte.
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
// Both delete forms must be replaced together with new: the memory comes from malloc and has to go
// back through free.
[[gnu::noinline]] void operator delete(void* p) noexcept { std::free(p); }
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept { std::free(p); }

namespace {

using Bytes = std::vector<std::uint8_t>;

// ---- the files

class Writer {
 public:
  // Writes a variable-length quantity. The 7-bit groups are collected lowest first and sent in
  // reverse, each but the last with its top bit set: 480 gives 0x60, then 0x83, and goes out as 83
  // 60. Four bytes hold 28 bits, so v must not exceed 0x0FFFFFFF.
  void Var(std::uint32_t v) {
    std::uint8_t buf[4];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = 0x80 | (v & 0x7F);
    while (n) out.push_back(buf[--n]);
  }
  void Raw(std::initializer_list<std::uint8_t> b) { out.insert(out.end(), b); }
  // A meta event ends running status, so whoever writes one inside a track must send a full status
  // byte with the next channel event.
  void Meta(std::uint32_t delta, std::uint8_t type, const std::string& data) {
    Var(delta);
    Raw({0xFF, type});
    Var(static_cast<std::uint32_t>(data.size()));
    out.insert(out.end(), data.begin(), data.end());
  }
  Bytes out;
};

void Be32(Bytes& b, std::uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(static_cast<std::uint8_t>(v >> s));
}

// A format-1 file: a conductor track with tempo changes, markers and signatures, then note
// tracks with running status, chords, velocity-0 note-offs, controllers, pitch bends and lyrics.
Bytes MakeSong(int noteTracks, int notesPerTrack, unsigned seed) {
  // The generator yields the same numbers for a seed everywhere, but uniform_int_distribution may
  // map them differently in another standard library, so files are only comparable between builds
  // that use the same one.
  std::mt19937 rng(seed);
  auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
  std::vector<Bytes> tracks;

  Writer conductor;
  conductor.Meta(0, 0x03, "Generated benchmark song");
  conductor.Meta(0, 0x02, "Melodaria benchmark, public domain");
  conductor.Meta(0, 0x58, std::string("\x04\x02\x18\x08", 4));
  // The length is given explicitly because a plain C string would end at its first zero byte.
  conductor.Meta(0, 0x59, std::string("\x00\x00", 2));
  for (int bar = 0; bar < notesPerTrack / 8; ++bar) {
    // Microseconds per quarter note, 400000 to 600000, which is 150 down to 100 beats per minute.
    // The largest value still fits the three bytes written below, high byte first.
    std::uint32_t us = 400000 + static_cast<std::uint32_t>(pick(0, 200000));
    // A bar is four quarters of 480 ticks, hence 1920. The first tempo stands at tick 0.
    conductor.Meta(bar == 0 ? 0 : 1920, 0x51,
                   std::string{static_cast<char>(us >> 16), static_cast<char>(us >> 8),
                               static_cast<char>(us)});
    if (bar % 4 == 0) conductor.Meta(0, 0x06, "Section " + std::to_string(bar / 4));
  }
  conductor.Meta(0, 0x2F, "");
  tracks.push_back(conductor.out);

  for (int t = 0; t < noteTracks; ++t) {
    Writer w;
    // Channel index 9 is percussion in General MIDI, so the tenth track moves to index 10 and
    // shares it with the eleventh.
    auto channel = static_cast<std::uint8_t>(t % 16 == 9 ? 10 : t % 16);
    auto on = static_cast<std::uint8_t>(0x90 | channel);
    w.Meta(0, 0x03, "Track " + std::to_string(t + 1));
    w.Var(0);
    w.Raw({static_cast<std::uint8_t>(0xC0 | channel), static_cast<std::uint8_t>(pick(0, 127))});
    w.Var(0);
    w.Raw({static_cast<std::uint8_t>(0xB0 | channel), 7, 100});
    w.Var(0);
    w.Raw({10, static_cast<std::uint8_t>(pick(0, 127))});  // running status
    // True while the last status byte in the track is this channel's note-on, which may then be
    // left out. It starts false because the controllers above left 0xB0 in force.
    bool status = false;
    for (int n = 0; n < notesPerTrack;) {
      int chord = pick(0, 9) < 2 ? 3 : 1;
      // The highest root, 84, plus 8 for the top of a chord gives 92, well inside the 0 to 127 of
      // a data byte.
      int root = pick(36, 84);
      for (int k = 0; k < chord; ++k) {
        w.Var(0);
        if (!status) w.Raw({on});
        status = true;
        w.Raw({static_cast<std::uint8_t>(root + 4 * k), static_cast<std::uint8_t>(pick(40, 120))});
      }
      int length = 60 * pick(1, 8);
      for (int k = 0; k < chord; ++k) {
        // Only the first note-off carries the length; the others follow at delta 0, so the whole
        // chord ends at once.
        w.Var(k == 0 ? static_cast<std::uint32_t>(length) : 0);
        // A note-on with velocity 0 counts as note-off and keeps the running status alive, so no
        // status byte is needed here.
        w.Raw({static_cast<std::uint8_t>(root + 4 * k), 0});
      }
      // A chord counts as three notes, so a track may end up to two notes above notesPerTrack.
      n += chord;
      // True when this step reached or passed a multiple of 32, even if a chord jumped over it:
      // from 31 to 34 the remainder is 2, below 3. A plain test for remainder 0 would miss that.
      if (n % 32 < chord) {
        w.Var(0);
        w.Raw({static_cast<std::uint8_t>(0xE0 | channel), 0,
               static_cast<std::uint8_t>(pick(48, 80))});
        // The pitch bend is now the running status; without this reset the next notes would be
        // read as more bends.
        status = false;
      }
      if (t == 0 && n % 8 < chord) {
        w.Meta(0, 0x05, "la");
        status = false;
      }
    }
    w.Meta(0, 0x2F, "");
    tracks.push_back(w.out);
  }

  // Header chunk: its length is 6, then come format 1, the track count and 480 ticks per quarter,
  // each as two bytes with the high one first.
  Bytes file = {'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 1};
  file.push_back(static_cast<std::uint8_t>(tracks.size() >> 8));
  file.push_back(static_cast<std::uint8_t>(tracks.size()));
  file.push_back(480 >> 8);
  file.push_back(480 & 0xFF);
  for (const auto& t : tracks) {
    file.insert(file.end(), {'M', 'T', 'r', 'k'});
    // The chunk length counts the track's events only, not the eight bytes of tag and length.
    Be32(file, static_cast<std::uint32_t>(t.size()));
    file.insert(file.end(), t.begin(), t.end());
  }
  return file;
}

struct Sample {
  std::string name;
  Bytes bytes;
  std::filesystem::path path;  // the same bytes on disk, for midicsv
};

// Built on first use and unchanged afterwards, so references into it stay valid and all readers
// get identical bytes. The first call also writes the files that main removes at the end.
std::vector<Sample>& Samples() {
  static std::vector<Sample> samples = [] {
    std::vector<Sample> s;
    s.push_back({"song", MakeSong(2, 400, 1), {}});      // a catalogue song: two hands
    s.push_back({"large", MakeSong(15, 12000, 2), {}});  // many tracks, many notes
    // The process id keeps benchmarks running at the same time out of each other's directory.
    auto dir = std::filesystem::temp_directory_path() /
               ("melodaria-midi-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    for (auto& sample : s) {
      sample.path = dir / (sample.name + ".mid");
      // The temporary stream closes at the end of this statement, so the file is flushed before
      // midicsv opens it.
      std::ofstream(sample.path, std::ios::binary)
          .write(reinterpret_cast<const char*>(sample.bytes.data()),
                 static_cast<std::streamsize>(sample.bytes.size()));
    }
    return s;
  }();
  return samples;
}

std::size_t CountEvents(const Midi::MidiFile& file) {
  std::size_t n = 0;
  for (const auto& track : file.Events()) n += track.size();
  return n;
}

// ---- the readers

void BM_Melodaria(benchmark::State& state) {
  const Sample& sample = Samples()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(sample.name);
  std::size_t events = 0;
  {
    // One parse outside the timed loop supplies the counters. Only operator new is counted, so
    // memory taken directly with malloc does not show up.
    long before = g_allocations.load();
    Midi::MidiFile file = Midi::MidiFile::FromBytes(sample.bytes);
    long allocations = g_allocations.load() - before;
    events = CountEvents(file);
    state.counters["events"] = static_cast<double>(events);
    state.counters["allocs_per_event"] =
        static_cast<double>(allocations) / static_cast<double>(events);
  }
  for (auto _ : state) {
    // The file is destroyed at the end of each pass, which puts freeing it inside the measured
    // time.
    Midi::MidiFile file = Midi::MidiFile::FromBytes(sample.bytes);
    benchmark::DoNotOptimize(file.MaxAbsoluteTime());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
}

void BM_Libsmf(benchmark::State& state) {
  const Sample& sample = Samples()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(sample.name);
  {
    // An untimed trial load shows whether libsmf accepts the file and supplies the event count.
    smf_t* smf = smf_load_from_memory(sample.bytes.data(), static_cast<int>(sample.bytes.size()));
    if (!smf) {
      state.SkipWithError("libsmf refused the file");
      return;
    }
    int events = 0;
    // libsmf numbers its tracks from 1, not 0.
    for (int t = 1; t <= smf->number_of_tracks; ++t)
      events += smf_get_track_by_number(smf, t)->number_of_events;
    state.counters["events"] = events;
    smf_delete(smf);
  }
  for (auto _ : state) {
    smf_t* smf = smf_load_from_memory(sample.bytes.data(), static_cast<int>(sample.bytes.size()));
    benchmark::DoNotOptimize(smf);
    smf_delete(smf);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
}

// Runs midicsv once and waits for it. Gives its exit code, or -1 when it could not be started,
// could not be waited for or was ended by a signal. The text goes to /dev/null, so formatting is
// measured but no disk writing.
int RunMidicsv(const std::filesystem::path& file) {
  std::string in = file.string();
  const char* argv[] = {MIDICSV_PROGRAM, in.c_str(), "/dev/null", nullptr};
  pid_t pid;
  if (posix_spawnp(&pid, MIDICSV_PROGRAM, nullptr, nullptr, const_cast<char**>(argv), environ))
    return -1;
  int status = 0;
  // Waiting also reaps the child; otherwise every iteration would leave a zombie process behind.
  if (waitpid(pid, &status, 0) < 0) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

void BM_Midicsv(benchmark::State& state) {
  const Sample& sample = Samples()[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(sample.name);
  if (RunMidicsv(sample.path) != 0) {
    state.SkipWithError("midicsv failed or is not installed");
    return;
  }
  // Each iteration includes starting and ending a process, which weighs far more on the small file
  // than on the large one.
  for (auto _ : state) benchmark::DoNotOptimize(RunMidicsv(sample.path));
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * sample.bytes.size()));
}

void Configure(benchmark::internal::Benchmark* b) {
  // The arguments are indices into Samples(). Real time is needed because midicsv works in a child
  // process, whose CPU time is not counted as ours.
  b->Arg(0)->Arg(1)->UseRealTime()->Unit(benchmark::kMicrosecond);
}
BENCHMARK(BM_Melodaria)->Apply(Configure);
BENCHMARK(BM_Libsmf)->Apply(Configure);
BENCHMARK(BM_Midicsv)->Apply(Configure);

// ---- the table

// Bytes per second of `once`, run for at least `seconds` of real time (and at least once).
template <typename F>
double Rate(F once, std::size_t bytes, double seconds) {
  using Clock = std::chrono::steady_clock;
  auto start = Clock::now();
  std::size_t runs = 0;
  double elapsed = 0;
  do {
    // The clock is read after every run, so the last one always counts in full: three runs over
    // 1,000,000 bytes in 0.12 s give 25 MB per second.
    once();
    ++runs;
    elapsed = std::chrono::duration<double>(Clock::now() - start).count();
  } while (elapsed < seconds);
  return static_cast<double>(bytes * runs) / elapsed;
}

// The three readers take turns, round after round, and each keeps its best round: a busy
// machine then slows all of them alike, and a ratio taken in one run means something.
void PrintTable(int rounds) {
  std::printf("\nside by side, bytes per second (real time, best of %d alternating rounds):\n",
              rounds);
  std::printf("%-8s %10s %14s %14s %14s %10s %10s\n", "file", "bytes", "Melodaria", "libsmf",
              "midicsv", "/libsmf", "/midicsv");
  for (const auto& sample : Samples()) {
    double ours = 0, smf = 0, csv = 0;
    // If midicsv does not run, its rate stays 0 and the ratio below prints as 0.0 instead of
    // dividing by zero.
    bool csvWorks = RunMidicsv(sample.path) == 0;
    for (int round = 0; round < rounds; ++round) {
      ours = std::max(ours, Rate(
                                [&] {
                                  auto file = Midi::MidiFile::FromBytes(sample.bytes);
                                  benchmark::DoNotOptimize(file.MaxAbsoluteTime());
                                },
                                sample.bytes.size(), 0.1));
      smf = std::max(smf, Rate(
                              [&] {
                                smf_t* f = smf_load_from_memory(
                                    sample.bytes.data(), static_cast<int>(sample.bytes.size()));
                                benchmark::DoNotOptimize(f);
                                if (f) smf_delete(f);
                              },
                              sample.bytes.size(), 0.1));
      if (csvWorks)
        csv = std::max(csv, Rate([&] { RunMidicsv(sample.path); }, sample.bytes.size(), 0.1));
    }
    // Above 1 means ours is faster: 300 MB against 60 MB per second prints 5.0x.
    auto ratio = [&](double other) { return other > 0 ? ours / other : 0.0; };
    std::printf("%-8s %10zu %11.1f MB %11.1f MB %11.1f MB %9.1fx %9.1fx\n", sample.name.c_str(),
                sample.bytes.size(), ours / 1e6, smf / 1e6, csv / 1e6, ratio(smf), ratio(csv));
    // A row takes at least 0.2 s per round, so each is shown as soon as it is ready.
    std::fflush(stdout);
  }
}

}  // namespace

// Flags of Google Benchmark, and --rounds=N for the table (0: no table).
int main(int argc, char** argv) {
  int rounds = 5;
  for (int i = 1; i < argc; ++i) {
    // Our own flag is taken out of argv before Google Benchmark sees it, since
    // ReportUnrecognizedArguments would reject it.
    if (std::strncmp(argv[i], "--rounds=", 9) == 0) {
      // Text that is not a number gives 0 and so turns the table off.
      rounds = std::atoi(argv[i] + 9);
      for (int k = i; k < argc - 1; ++k) argv[k] = argv[k + 1];
      --argc;
      // The next argument has moved into this slot and must be looked at too. If the flag is
      // repeated, the last one counts.
      --i;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  if (rounds > 0) PrintTable(rounds);
  benchmark::Shutdown();
  std::error_code ec;
  // Both samples share this directory, so removing the parent of one clears everything. With the
  // error code, a failed removal does not throw at exit.
  if (!Samples().empty()) std::filesystem::remove_all(Samples()[0].path.parent_path(), ec);
  return 0;
}
