#pragma once
// The canonical, line-based text of a parsed MIDI file (docs/mididump.md).
#include <string>

#include "midi/MidiFile.hpp"

namespace mididump {

// The "header", "track" and "event" lines of a file, each ending in a newline.
std::string Dump(const Midi::MidiFile& file);
// The "error" line of a failed read.
std::string DumpError(const Midi::MidiError& error);

}  // namespace mididump
