#pragma once
// One log for the whole program, with levels, written to standard error.
#include <sstream>
#include <string>
#include <string_view>

namespace engine::log {

enum class Level { Debug, Info, Warn, Error };

void SetLevel(Level level);
Level GetLevel();
void Write(Level level, std::string_view message);

// Collects the pieces of a message with operator<< and writes it on destruction.
template <typename... Args>
void Print(Level level, const Args&... args) {
  if (level < GetLevel()) return;
  std::ostringstream out;
  (out << ... << args);
  Write(level, out.str());
}

template <typename... Args> void Debug(const Args&... a) { Print(Level::Debug, a...); }
template <typename... Args> void Info(const Args&... a) { Print(Level::Info, a...); }
template <typename... Args> void Warn(const Args&... a) { Print(Level::Warn, a...); }
template <typename... Args> void Error(const Args&... a) { Print(Level::Error, a...); }

}  // namespace engine::log
