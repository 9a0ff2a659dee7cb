// mididump FILE...: the parse of each MIDI file in the canonical text of docs/mididump.md.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <string>

#include "engine/Resources.hpp"
#include "tools/mididump/MidiDump.hpp"

namespace {

void Usage(std::FILE* to) {
  std::fputs(
      "usage: mididump [--strict] FILE...\n"
      "Prints the parse of each Standard MIDI File. Exits 1 when a file cannot be read.\n"
      "  --strict  check note pairing and end-of-track placement\n",
      to);
}

}  // namespace

// Returns 2 for wrong usage, 1 when at least one file failed and 0 otherwise; a failed file does
// not stop the ones after it.
int main(int argc, char** argv) {
  bool strict = false;
  bool options = true;
  int files = 0;
  int status = 0;
  std::ios::sync_with_stdio(false);
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Later arguments are file names even when they start with a dash.
    if (options && arg == "--") {
      options = false;
      continue;
    }
    // Takes effect from here on: in "a.mid --strict b.mid" only b.mid is checked strictly.
    if (options && arg == "--strict") {
      strict = true;
      continue;
    }
    if (options && (arg == "-h" || arg == "--help")) {
      Usage(stdout);
      return 0;
    }
    // The length test lets a lone "-" through as a file name.
    if (options && arg.size() > 1 && arg[0] == '-') {
      std::fprintf(stderr, "mididump: unknown option %s\n", arg.c_str());
      Usage(stderr);
      return 2;
    }
    ++files;
    std::cout << "file " << arg << '\n';
    auto bytes = engine::ReadFile(arg);
    if (!bytes) {
      std::cout << "error io cannot read " << arg << '\n';
      status = 1;
      continue;
    }
    try {
      // The text is complete before it is printed, so a failed parse leaves just the file line and
      // the error line.
      std::cout << mididump::Dump(Midi::MidiFile::FromBytes(*bytes, strict));
    } catch (const Midi::MidiError& e) {
      std::cout << mididump::DumpError(e);
      status = 1;
    }
  }
  if (files == 0) {
    Usage(stderr);
    return 2;
  }
  std::cout.flush();
  return status;
}
