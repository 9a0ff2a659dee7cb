#pragma once
// Application resources by path without extension, looked up in one or more asset roots.
// A missing resource yields nothing; a path that would leave the roots is refused.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

using Bytes = std::vector<std::uint8_t>;

class Resources {
 public:
  // Roots are searched in order; the first that holds the path wins.
  static void SetRoots(std::vector<std::filesystem::path> roots);
  static const std::vector<std::filesystem::path>& Roots();

  // True when the path is a plain relative resource path: no root, no "..", no "\", no NUL.
  static bool IsSafePath(std::string_view path);

  // The file for a resource path: the path itself, or the path with one of the extensions
  // (each given with its dot). Resolved symlinks must stay inside their root.
  static std::optional<std::filesystem::path> Resolve(std::string_view path,
                                                      std::span<const std::string_view> extensions);

  // Text resources: the file itself, or with .txt, .json, .csv.
  static std::optional<std::string> LoadText(std::string_view path);
  // Raw bytes: the file itself, or with .bytes, .mid, .midi, .bin, .txt. Cached.
  static std::shared_ptr<const Bytes> LoadBytes(std::string_view path);

  static void ClearCache();
};

// Reads a whole file; nullopt when it cannot be read.
std::optional<Bytes> ReadFile(const std::filesystem::path& file);

}  // namespace engine
