/*
 * Turns resource paths into files under the asset roots and reads them. A path must first pass a
 * test of its text; then each candidate has to be a regular file whose real location lies under
 * its root, and the first match in root order wins. Loaded bytes are shared through a cache keyed
 * by the requested path, while text is read anew on each call. Roots and cache are globals without
 * a lock, and setting new roots empties the cache.
 */
#include "engine/Resources.hpp"

#include <array>
#include <fstream>
#include <map>
#include <system_error>

#include "engine/Log.hpp"

namespace engine {
namespace fs = std::filesystem;

namespace {
std::vector<fs::path> g_roots;
std::map<std::string, std::shared_ptr<const Bytes>, std::less<>> g_bytes_cache;

// Resolves symlinks, then compares whole path components: /data does not contain /database/x,
// although the string begins the same. An error counts as outside.
bool Inside(const fs::path& root, const fs::path& file) {
  std::error_code ec;
  fs::path r = fs::weakly_canonical(root, ec);
  if (ec) return false;
  fs::path f = fs::weakly_canonical(file, ec);
  if (ec) return false;
  auto [ri, fi] = std::mismatch(r.begin(), r.end(), f.begin(), f.end());
  return ri == r.end();
}
}  // namespace

void Resources::SetRoots(std::vector<fs::path> roots) {
  g_roots = std::move(roots);
  ClearCache();
}

const std::vector<fs::path>& Resources::Roots() { return g_roots; }

bool Resources::IsSafePath(std::string_view path) {
  if (path.empty() || path.front() == '/') return false;
  if (path.find('\\') != std::string_view::npos || path.find('\0') != std::string_view::npos)
    return false;
  // Refuses drive prefixes such as "C:".
  if (path.size() > 1 && path[1] == ':') return false;
  size_t start = 0;
  while (start <= path.size()) {
    size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    std::string_view part = path.substr(start, end - start);
    // Only whole components count, so a name like "a..b" passes.
    if (part == ".." || part == ".") return false;
    start = end + 1;
  }
  return true;
}

std::optional<fs::path> Resources::Resolve(std::string_view path,
                                           std::span<const std::string_view> extensions) {
  if (!IsSafePath(path)) {
    if (!path.empty()) log::Warn("refused resource path outside the asset roots: ", path);
    return std::nullopt;
  }
  for (const auto& root : g_roots) {
    fs::path base = root / fs::path(std::string(path));
    std::error_code ec;
    auto try_file = [&](const fs::path& candidate) -> bool {
      return fs::is_regular_file(candidate, ec) && Inside(root, candidate);
    };
    if (try_file(base)) return base;
    for (auto ext : extensions) {
      fs::path candidate = base;
      // Appends rather than replaces, so "song.v2" becomes "song.v2.mid".
      candidate += std::string(ext);
      if (try_file(candidate)) return candidate;
    }
  }
  return std::nullopt;
}

std::optional<Bytes> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  auto size = in.tellg();
  if (size < 0) return std::nullopt;
  in.seekg(0, std::ios::beg);
  Bytes bytes(static_cast<size_t>(size));
  if (size > 0 && !in.read(reinterpret_cast<char*>(bytes.data()), size)) return std::nullopt;
  return bytes;
}

std::optional<std::string> Resources::LoadText(std::string_view path) {
  static constexpr std::array<std::string_view, 3> kExt{".txt", ".json", ".csv"};
  auto file = Resolve(path, kExt);
  if (!file) return std::nullopt;
  auto bytes = ReadFile(*file);
  if (!bytes) return std::nullopt;
  return std::string(bytes->begin(), bytes->end());
}

std::shared_ptr<const Bytes> Resources::LoadBytes(std::string_view path) {
  if (auto it = g_bytes_cache.find(path); it != g_bytes_cache.end()) return it->second;
  static constexpr std::array<std::string_view, 5> kExt{".bytes", ".mid", ".midi", ".bin", ".txt"};
  auto file = Resolve(path, kExt);
  // Failures are not cached, so a file added later is found on the next call.
  if (!file) return nullptr;
  auto bytes = ReadFile(*file);
  if (!bytes) return nullptr;
  auto shared = std::make_shared<const Bytes>(std::move(*bytes));
  g_bytes_cache.emplace(std::string(path), shared);
  return shared;
}

void Resources::ClearCache() { g_bytes_cache.clear(); }

}  // namespace engine
