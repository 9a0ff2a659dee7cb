/*
 * Turns command-line options into a running program and drives its frames. Run calls SetUp, which
 * creates the display, the audio system and the world in that order, then lets the caller register
 * scenes, loads one and hands control to a script, a fixed number of simulated frames or the
 * windowed loop. Each of these advances time through Frame, which steps the world and then the
 * audio, while SDL input reaches the world through HandleEvent. The static g_app gives other code
 * access to the App that was built last.
 */
#include "engine/core/App.hpp"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <thread>

#include "engine/Log.hpp"
#include "engine/Resources.hpp"
#include "engine/audio/AudioSystem.hpp"
#include "engine/core/Time.hpp"
#include "engine/core/Screen.hpp"
#include "engine/prefs/Store.hpp"
#include "engine/render/Display.hpp"
#include "engine/system/System.hpp"

namespace engine {

namespace {
App* g_app = nullptr;
constexpr double kHeadlessFrame = 1.0 / 60.0;

// Both sides must lie between 64 and 16384, so "640x480" passes and "32x32" does not. The outputs
// may already be overwritten when this returns false, so the caller must discard them.
bool ParseSize(const std::string& s, int& w, int& h) {
  return std::sscanf(s.c_str(), "%dx%d", &w, &h) == 2 && w >= 64 && h >= 64 && w <= 16384 &&
         h <= 16384;
}

// Key names as scripts and components use them: "Escape", "Return", "P", ...
std::string KeyName(SDL_Keycode key) {
  if (key == SDLK_AC_BACK) return "Escape";  // the back key of phones
  std::string name = SDL_GetKeyName(key);
  return name;
}
}  // namespace

std::string AppUsage(const std::string& program) {
  return "usage: " + program +
         " [options]\n"
         "  --headless            run without a window or sound device, on simulated time\n"
         "  --script FILE         run the commands of FILE (see docs/scripting.md)\n"
         "  --sound-log FILE      write one line per sound started\n"
         "  --audio-out FILE.wav  write the mixed sound\n"
         "  --screenshot FILE     write a PNG of the last frame\n"
         "  --prefs FILE          preferences file instead of the user's\n"
         "  --assets DIR          asset root (may be repeated)\n"
         "  --scene NAME          start in this scene\n"
         "  --frames N            headless run length without a script (default 30)\n"
         "  --size WxH            window size (default 800x480)\n"
         "  --fullscreen          start in full screen\n"
         "  --no-vsync            do not wait for the display's refresh\n"
         "  --debug, --composer   extra log lines\n"
         "  --version, --help\n";
}

// Options are read left to right over the defaults, so a later value replaces an earlier one,
// while each --assets adds a root. The caller should pass an empty `error`, because the --size
// branch tests it.
std::optional<AppOptions> ParseAppOptions(const std::vector<std::string>& args, std::string& error) {
  AppOptions o;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Advancing i here makes the loop pass over the value, so it is not parsed as an option.
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) {
        error = a + " needs a value";
        return false;
      }
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--headless") o.headless = true;
    else if (a == "--fullscreen") o.fullscreen = true;
    else if (a == "--debug") o.debug = true;
    else if (a == "--composer") o.composer = true;
    else if (a == "--no-vsync") o.vsync = false;
    else if (a == "--version") o.show_version = true;
    else if (a == "--help" || a == "-h") o.show_help = true;
    else if (a == "--script") { if (!value(o.script)) return std::nullopt; }
    else if (a == "--sound-log") { if (!value(o.sound_log)) return std::nullopt; }
    else if (a == "--audio-out") { if (!value(o.audio_out)) return std::nullopt; }
    else if (a == "--screenshot") { if (!value(o.screenshot)) return std::nullopt; }
    else if (a == "--prefs") { if (!value(o.prefs)) return std::nullopt; }
    else if (a == "--scene") { if (!value(o.scene)) return std::nullopt; }
    else if (a == "--assets") {
      if (!value(v)) return std::nullopt;
      o.assets.push_back(v);
    } else if (a == "--frames") {
      if (!value(v)) return std::nullopt;
      try {
        o.frames = std::stoi(v);
      } catch (...) {
        // The default of 30 would otherwise survive a failed conversion and hide the mistake; -1
        // sends it to the error below.
        o.frames = -1;
      }
      if (o.frames < 0) {
        error = "--frames needs a count";
        return std::nullopt;
      }
    } else if (a == "--size") {
      if (!value(v) || !ParseSize(v, o.width, o.height)) {
        // A missing value has already set its own message; only a malformed size arrives here with
        // none.
        if (error.empty()) error = "--size needs WIDTHxHEIGHT";
        return std::nullopt;
      }
    } else {
      error = "unknown option " + a;
      return std::nullopt;
    }
  }
  return o;
}

App::App(AppOptions options, AppInfo info) : options_(std::move(options)), info_(std::move(info)) {
  g_app = this;
}

// The resets are explicit because members are otherwise destroyed in reverse order of declaration,
// which would take the display and audio away before the world. SDL_Quit follows once the objects
// that use SDL are gone.
App::~App() {
  world_.reset();  // components may still talk to the audio system while they go
  audio_.reset();
  display_.reset();
  if (sdl_started_) SDL_Quit();
  // A newer App may have taken the pointer over, so it is cleared only if it still refers to this
  // one.
  if (g_app == this) g_app = nullptr;
}

// Dereferences without a check, so call this only while Exists() is true.
App& App::Current() { return *g_app; }
bool App::Exists() { return g_app != nullptr; }

// Until SetUp has created the display, the requested size stands in for the real one.
int App::ScreenWidth() const { return display_ ? display_->PixelWidth() : options_.width; }
int App::ScreenHeight() const { return display_ ? display_->PixelHeight() : options_.height; }

// Each failure prints its reason and returns false, which Run turns into exit status 2. Whatever
// was created before the failure stays for the destructor to release.
bool App::SetUp() {
  if (options_.debug) log::SetLevel(log::Level::Debug);

  // Asset roots: every one given must exist, or the program cannot be what it was asked to be.
  std::vector<std::filesystem::path> roots;
  // Roots from --assets replace the program's defaults; the two lists are not merged.
  const auto& wanted = options_.assets.empty() ? info_.default_assets : options_.assets;
  for (const auto& dir : wanted) {
    // With an error code, is_directory reports a file system error as false instead of throwing,
    // so an unreadable path ends in the same message as a missing one.
    std::error_code ec;
    if (!std::filesystem::is_directory(dir, ec)) {
      std::fprintf(stderr, "melodaria: the asset folder %s does not exist\n", dir.c_str());
      return false;
    }
    roots.emplace_back(dir);
  }
  if (roots.empty()) {
    std::fprintf(stderr, "melodaria: no asset folder given (use --assets DIR)\n");
    return false;
  }
  Resources::SetRoots(roots);

  SetPreferenceStore(Prefs::Open(options_.prefs.empty() ? Prefs::DefaultPath()
                                                        : std::filesystem::path(options_.prefs)));

  // SDL picks its drivers when a subsystem starts, so the hints have to be set before SDL_Init.
  if (options_.headless) {
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "dummy");
    SDL_SetHint(SDL_HINT_AUDIODRIVER, "dummy");
  }
  SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");  // touches arrive once, as touches
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_VIDEO_ALLOW_SCREENSAVER, "1");
  Uint32 systems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | (options_.headless ? 0 : SDL_INIT_AUDIO);
  if (SDL_Init(systems) != 0) {
    std::fprintf(stderr, "melodaria: cannot start SDL: %s\n", SDL_GetError());
    return false;
  }
  // From here on the destructor must call SDL_Quit, even if a later step of the setup fails.
  sdl_started_ = true;

  if (options_.headless) {
    display_ = Display::CreateOffscreen(options_.width, options_.height);
  } else {
    display_ = Display::CreateWindowed(info_.title, options_.width, options_.height,
                                       options_.fullscreen, options_.vsync);
  }
  if (!display_) {
    std::fprintf(stderr, "melodaria: cannot open a window: %s\n", SDL_GetError());
    return false;
  }
  if (!info_.icon.empty()) display_->SetIcon(info_.icon);
  System::SetKeepAwake(System::KeepAwake());

  audio_ = std::make_unique<AudioSystem>();
  audio_->SetTimeSource([] { return Time::RealTimeSinceStart(); });
  if (!options_.sound_log.empty()) audio_->SetSoundLog(options_.sound_log);
  if (!options_.audio_out.empty()) audio_->SetWavOutput(options_.audio_out);
  if (options_.headless) audio_->OpenOffline();
  else audio_->OpenDevice();

  world_ = std::make_unique<World>();
  // Needs both the display and the world, and comes before Run calls `build`, so scenes are built
  // against the real canvas size.
  UpdateCanvasSize();
  return true;
}

void App::UpdateCanvasSize() {
  if (!display_) return;
  Screen::SetSize(display_->PixelWidth(), display_->PixelHeight());
  if (world_) world_->SetCanvasSize(display_->CanvasSize());
}

// The status is 0 for success, help or version, 2 when setup or scene selection fails, and 1 when
// only the screenshot failed. A script supplies its own status. Help wins if both help and version
// are asked for.
int App::Run(const std::function<void(World&)>& build) {
  if (options_.show_help) {
    std::printf("%s", AppUsage("melodaria").c_str());
    return 0;
  }
  if (options_.show_version) {
    std::printf("Melodaria %s\n", System::Version().c_str());
    return 0;
  }
  if (!SetUp()) return 2;
  log::Info("Melodaria ", System::Version());
  build(*world_);
  if (world_->SceneCount() == 0) {
    std::fprintf(stderr, "melodaria: no scenes\n");
    return 2;
  }
  if (!options_.scene.empty()) {
    if (world_->SceneIndex(options_.scene) < 0) {
      std::fprintf(stderr, "melodaria: there is no scene named %s\n", options_.scene.c_str());
      return 2;
    }
    world_->LoadScene(options_.scene);
  } else {
    world_->LoadScene(0);
  }
  // Carries out the load requested above before the first frame or script command.
  world_->PerformPendingLoad();

  int status = 0;
  if (options_.headless) {
    if (!options_.script.empty()) {
      ScriptRunner runner(*this);
      status = runner.RunFile(options_.script);
    } else {
      RunFrames(options_.frames);
    }
  } else {
    RunWindowed();
  }
  // Status 2 skips the screenshot. A failed screenshot turns 0 into 1 but leaves a script's own
  // nonzero status alone.
  if (!options_.screenshot.empty() && status != 2 && !Screenshot(options_.screenshot)) {
    std::fprintf(stderr, "melodaria: cannot write the screenshot %s\n", options_.screenshot.c_str());
    if (status == 0) status = 1;
  }
  // Reached only after a completed run; the early returns above leave without saving.
  PreferenceStore().SaveIfDirty();
  audio_->CloseWavOutput();
  return status;
}

// The world goes first so that sounds its components start in this frame are part of the audio
// step that follows.
void App::Frame(double seconds) {
  world_->Frame(seconds);
  audio_->Update(seconds);  // offline, it also mixes this frame's sound
}

// Each frame counts as exactly 1/60 second whatever the machine's speed, so 30 frames simulate
// half a second. A quit request ends the run before the next frame.
void App::RunFrames(int n) {
  for (int i = 0; i < n && !System::QuitRequested(); ++i) {
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    Frame(kHeadlessFrame);
  }
}

// Draws the world afresh instead of keeping the last picture. Frame is not called, so taking a
// screenshot does not advance time.
bool App::Screenshot(const std::string& file) {
  display_->BeginFrame();
  world_->Draw(display_->canvas());
  return display_->SaveScreenshot(file);
}

int App::SoundsStarted(const std::string& clip) { return audio_->CountStarted(clip); }

std::optional<std::string> App::PrefValue(const std::string& key) {
  return PreferenceStore().GetAsText(key);
}

// Pointer 0 is the mouse; a finger gets 1 plus the low 16 bits of its SDL id, so finger 0 becomes
// pointer 1 and cannot be confused with the mouse. Mouse positions come in window coordinates and
// touches as fractions of the window, hence the two conversions.
void App::HandleEvent(const SDL_Event& e) {
  World& w = *world_;
  switch (e.type) {
    case SDL_QUIT: System::RequestQuit(); break;
    case SDL_WINDOWEVENT:
      if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) {
        // The display has to take in the new size first, because UpdateCanvasSize reads it from
        // there.
        display_->Resized();
        UpdateCanvasSize();
      }
      break;
    case SDL_MOUSEBUTTONDOWN:
      // SDL marks mouse events it makes up from touches with this id. Letting them through would
      // deliver one touch twice, as pointer 0 and as a finger.
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        w.PointerDown(0, display_->WindowToCanvas(e.button.x, e.button.y));
      break;
    case SDL_MOUSEBUTTONUP:
      if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
        w.PointerUp(0, display_->WindowToCanvas(e.button.x, e.button.y));
      break;
    case SDL_MOUSEMOTION:
      if (e.motion.which != SDL_TOUCH_MOUSEID)
        w.PointerMove(0, display_->WindowToCanvas(e.motion.x, e.motion.y));
      break;
    case SDL_MOUSEWHEEL: w.Wheel(static_cast<float>(e.wheel.preciseY)); break;
    case SDL_FINGERDOWN:
      w.PointerDown(1 + static_cast<int>(e.tfinger.fingerId & 0xffff),
                    display_->TouchToCanvas(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERUP:
      w.PointerUp(1 + static_cast<int>(e.tfinger.fingerId & 0xffff),
                  display_->TouchToCanvas(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_FINGERMOTION:
      w.PointerMove(1 + static_cast<int>(e.tfinger.fingerId & 0xffff),
                    display_->TouchToCanvas(e.tfinger.x, e.tfinger.y));
      break;
    case SDL_KEYDOWN:
      // Repeats from a held key pass only while something has the keyboard focus, so a text field
      // can repeat a key but a shortcut fires once.
      if (!e.key.repeat) w.KeyPressed(KeyName(e.key.keysym.sym));
      else if (w.Focus()) w.KeyPressed(KeyName(e.key.keysym.sym));
      break;
    case SDL_TEXTINPUT: w.TextInput(e.text.text); break;
    default: break;
  }
}

void App::RunWindowed() {
  using Clock = std::chrono::steady_clock;
  // Input is handled the moment it arrives, between frames, so a touch reaches the mixer
  // within one audio buffer; frames are paced to the display's refresh.
  double period = 1.0 / display_->RefreshRate();
  auto last = Clock::now();
  auto next_frame = last;
  while (!System::QuitRequested()) {
    for (;;) {
      auto now = Clock::now();
      if (now >= next_frame) break;
      int wait_ms = static_cast<int>(
          std::chrono::duration_cast<std::chrono::milliseconds>(next_frame - now).count());
      SDL_Event event;
      // A remainder below one millisecond truncates to 0, which would poll in a busy loop; waiting
      // at least 1 ms lets the thread sleep.
      if (SDL_WaitEventTimeout(&event, std::max(1, wait_ms))) {
        HandleEvent(event);
      }
    }
    // When a frame is already due, the loop above breaks without reading any input, so the queue
    // is drained here before the world moves on.
    SDL_Event event;
    while (SDL_PollEvent(&event)) HandleEvent(event);
    auto now = Clock::now();
    // Measured from one frame's start to the next, so waiting, drawing and presenting all count as
    // elapsed time.
    double dt = std::chrono::duration<double>(now - last).count();
    last = now;
    Frame(dt);
    display_->BeginFrame();
    world_->Draw(display_->canvas());
    // At 60 Hz with vsync the next frame starts about 11.7 ms after this returns, which leaves 5
    // ms to update and draw before the refresh. Without vsync the full 16.7 ms does the pacing.
    display_->Present();
    // With vsync the present returns at the refresh; leave a little room before the next.
    next_frame = Clock::now() + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(period * (options_.vsync ? 0.7 : 1.0)));
  }
}

}  // namespace engine
