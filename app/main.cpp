// Melodaria: songs fall as bars onto a piano keyboard; play along, or play freely.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/App.hpp"
#include "scenes/layouts/Scenes.hpp"

namespace {

// Generated assets first (they may replace a source file), then the sources. An installed
// program looks beside itself.
std::vector<std::string> DefaultAssetRoots(const char* argv0) {
  std::error_code ec;
  auto exe = std::filesystem::canonical("/proc/self/exe", ec);
  if (ec) exe = std::filesystem::absolute(argv0, ec);
  auto installed = exe.parent_path().parent_path() / "share" / "melodaria" / "assets";
  if (std::filesystem::is_directory(installed, ec)) return {installed.string()};
  return {MELODARIA_BUILD_ASSETS, MELODARIA_SOURCE_ASSETS};
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  std::string error;
  auto options = engine::ParseAppOptions(args, error);
  if (!options) {
    std::fprintf(stderr, "melodaria: %s\n%s", error.c_str(), engine::AppUsage("melodaria").c_str());
    return 2;
  }
  engine::AppInfo info;
  info.title = "Melodaria";
  info.icon = "Pictures/UI/Icon";
  info.default_assets = DefaultAssetRoots(argv[0]);
  engine::App app(*options, info);
  return app.Run([](engine::World& world) { melodaria::RegisterScenes(world); });
}
