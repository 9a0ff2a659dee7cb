#pragma once
// The program around the world: command-line options, the window or the headless canvas, the
// sound device or offline mixing, preferences, the frame loop, scripted runs and screenshots.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/World.hpp"
#include "engine/script/Script.hpp"

union SDL_Event;

namespace engine {

class Prefs;
class AudioSystem;
class Display;

struct AppOptions {
  bool headless = false;
  bool fullscreen = false;
  bool debug = false;
  bool composer = false;
  bool vsync = true;
  std::string script;
  std::string sound_log;
  std::string audio_out;
  std::string screenshot;
  std::string prefs;
  std::string scene;
  std::vector<std::string> assets;
  int frames = 30;          // headless run without a script
  int width = 800, height = 480;
  bool show_version = false;
  bool show_help = false;
};

// Parses the command line; nullopt with `error` set on a bad option.
std::optional<AppOptions> ParseAppOptions(const std::vector<std::string>& args, std::string& error);
std::string AppUsage(const std::string& program);

struct AppInfo {
  std::string title;                      // window title
  std::string icon;                       // picture resource for the window icon
  std::vector<std::string> default_assets;  // asset roots when no --assets is given
};

class App : public ScriptHost {
 public:
  App(AppOptions options, AppInfo info);
  ~App() override;

  static App& Current();
  static bool Exists();

  // Sets up everything, lets `build` register the scenes, loads the first scene and runs until
  // the program quits or the script ends. Returns the exit status.
  int Run(const std::function<void(World&)>& build);

  const AppOptions& Options() const { return options_; }
  World& GetWorld() override { return *world_; }
  AudioSystem& Audio() { return *audio_; }
  // Window size in pixels (the offscreen size when headless).
  int ScreenWidth() const;
  int ScreenHeight() const;

  // ScriptHost
  void RunFrames(int n) override;
  bool Screenshot(const std::string& file) override;
  int SoundsStarted(const std::string& clip) override;
  std::optional<std::string> PrefValue(const std::string& key) override;

 private:
  bool SetUp();
  void Frame(double seconds);
  void HandleEvent(const ::SDL_Event& event);
  void RunWindowed();
  void UpdateCanvasSize();

  AppOptions options_;
  AppInfo info_;
  std::unique_ptr<World> world_;
  std::unique_ptr<AudioSystem> audio_;
  std::unique_ptr<Display> display_;
  bool sdl_started_ = false;
};

}  // namespace engine
