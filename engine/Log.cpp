/*
 * Keeps one minimum level for the process and writes every message at or above it to standard
 * error as a tagged line; the level is atomic, so threads may log while another changes it.
 */
#include "engine/Log.hpp"

#include <atomic>
#include <cstdio>

namespace engine::log {
namespace {
std::atomic<Level> g_level{Level::Info};
const char* Tag(Level level) {
  switch (level) {
    case Level::Debug: return "debug";
    case Level::Info: return "info";
    case Level::Warn: return "warning";
    case Level::Error: return "error";
  }
  return "?";
}
}  // namespace

void SetLevel(Level level) { g_level = level; }
Level GetLevel() { return g_level; }

void Write(Level level, std::string_view message) {
  if (level < g_level) return;
  // A string_view need not end in a zero byte, hence the explicit length.
  std::fprintf(stderr, "melodaria %s: %.*s\n", Tag(level), static_cast<int>(message.size()),
               message.data());
}

}  // namespace engine::log
