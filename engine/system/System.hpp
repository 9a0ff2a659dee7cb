#pragma once
// Services of the host system: the browser, quitting, the version, the local clock, the
// screen and its sleep time-out.
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class System {
 public:
  // Starts a program from an argument vector (argv[0] is looked up in PATH) without waiting
  // for it; true when it was started.
  using Spawner = std::function<bool(const std::vector<std::string>& argv)>;

  // Opens the address in the system's browser (xdg-open) and returns at once. An empty address
  // does nothing. An address that starts with '-', holds control characters or is not an
  // http, https or mailto address is refused with a warning. True when the browser was asked.
  static bool OpenURL(std::string_view url);
  // Replaces how OpenURL starts programs (tests); an empty function restores the real one.
  static void SetSpawner(Spawner spawner);
  // The real spawner: posix_spawnp with no shell, standard input from /dev/null, no inherited
  // descriptors beyond stdout and stderr; the child is reaped in the background. Returns the
  // child's process id, or -1 with a warning.
  static int Spawn(const std::vector<std::string>& argv);

  static void RequestQuit();
  static bool QuitRequested();
  static void ClearQuitRequest();

  static std::string Version();

  struct DateTime {
    int year = 0, month = 0, day = 0;  // month and day from 1
    int hour = 0, minute = 0, second = 0;
  };
  static DateTime LocalNow();

  // Display 0 once SDL's video is up; 800 x 480 and 160 dpi before that or without video.
  struct Size {
    int width = 0, height = 0;
  };
  static constexpr Size kDefaultScreenSize{800, 480};
  static constexpr float kDefaultDpi = 160.0f;
  static Size ScreenSize();
  static float ScreenDpi();

  // true keeps the screen from sleeping; false hands the time-out back to the system. SDL
  // keeps the screen awake by default once video starts, so the window code applies
  // KeepAwake() again after starting video.
  static void SetKeepAwake(bool keep_awake);
  static bool KeepAwake();
};

}  // namespace engine
