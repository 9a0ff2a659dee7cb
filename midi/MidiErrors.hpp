#pragma once
// Errors of the MIDI reader, one type per kind. The message is the exact text shown to callers.
#include <stdexcept>
#include <string>

namespace Midi {

enum class ErrorKind { Format, General, Argument, Index };

class MidiError : public std::runtime_error {
 public:
  MidiError(ErrorKind kind, const std::string& message)
      : std::runtime_error(message), kind_(kind) {}
  ErrorKind Kind() const { return kind_; }

 private:
  ErrorKind kind_;
};

// Malformed or unsupported file content.
class FormatError : public MidiError {
 public:
  explicit FormatError(const std::string& message) : MidiError(ErrorKind::Format, message) {}
};

// Bad controller data.
class GeneralError : public MidiError {
 public:
  explicit GeneralError(const std::string& message) : MidiError(ErrorKind::General, message) {}
};

// A value out of its range, or an event that does not fit where it is set.
class ArgumentError : public MidiError {
 public:
  explicit ArgumentError(const std::string& message) : MidiError(ErrorKind::Argument, message) {}
};

// A read past the end of the data.
class IndexError : public MidiError {
 public:
  explicit IndexError(const std::string& message) : MidiError(ErrorKind::Index, message) {}
};

// "format", "general", "argument" or "index".
const char* ToString(ErrorKind kind);

}  // namespace Midi
