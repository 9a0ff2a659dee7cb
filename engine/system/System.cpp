/*
 * Talks to the host system for the engine: starts programs, opens addresses, holds the quit and
 * keep-awake flags, and reads the clock and screen. OpenURL vets an address, then gives an
 * argument vector to the installed spawner or to Spawn. Spawn starts the child and leaves waiting
 * for it to a detached thread; when that thread cannot start, the process id goes on a locked list
 * which the next Spawn sweeps. Screen queries ask SDL only once its video is up and otherwise
 * return the defaults.
 */
#include "engine/system/System.hpp"

#include <SDL.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <system_error>
#include <thread>

#include "engine/Log.hpp"

extern char** environ;

namespace engine {
namespace {

// Atomic, so one thread may request the quit while another polls for it.
std::atomic<bool> g_quit{false};
bool g_keep_awake = false;
// While empty, OpenURL uses Spawn.
System::Spawner g_spawner;

// Children whose reaper thread could not be started; reaped at the next spawn.
std::mutex g_orphans_mutex;
std::vector<pid_t> g_orphans;

// An address as it may be written to a terminal: control bytes escaped.
std::string Printable(std::string_view text) {
  std::string out;
  // Unsigned, because where char is signed the UTF-8 bytes from 0x80 up would be negative and pass
  // the < 0x20 test. A newline comes out as \x0A.
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      out += buf;
    } else {
      out += static_cast<char>(c);
    }
  }
  return out;
}

bool HasControlCharacters(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    auto c = static_cast<unsigned char>(text[i]);
    if (c < 0x20 || c == 0x7F) return true;
    // C1 controls U+0080..U+009F in UTF-8.
    if (c == 0xC2 && i + 1 < text.size()) {
      auto next = static_cast<unsigned char>(text[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

// The scheme of an absolute address, lower-cased; empty when there is none.
std::string SchemeOf(std::string_view url) {
  size_t colon = url.find(':');
  if (colon == std::string_view::npos || colon == 0) return "";
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    char c = url[i];
    bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    bool other = (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
    // Digits, '+', '-' and '.' count only after the first letter, so "1a:x" and "/a:b" have no
    // scheme.
    if (!letter && !(i > 0 && other)) return "";
    // Setting bit 0x20 lower-cases an ASCII letter: 'H' (0x48) becomes 'h' (0x68).
    scheme += static_cast<char>(letter ? (c | 0x20) : c);
  }
  return scheme;
}

void ReapOrphans() {
  std::lock_guard lock(g_orphans_mutex);
  // With WNOHANG, waitpid returns 0 for a child that still runs, which keeps it on the list;
  // ECHILD means there is nothing left to wait for, so the entry goes too.
  std::erase_if(g_orphans, [](pid_t pid) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    return done == pid || (done < 0 && errno == ECHILD);
  });
}

void ReapInBackground(pid_t pid) {
  try {
    std::thread([pid] {
      int status = 0;
      // A signal can interrupt the wait; giving up then would leave the child a zombie.
      while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
      }
    }).detach();
  } catch (const std::system_error& e) {
    log::Warn("cannot start a thread to wait for process ", pid, ": ", e.what());
    std::lock_guard lock(g_orphans_mutex);
    g_orphans.push_back(pid);
  }
}

}  // namespace

int System::Spawn(const std::vector<std::string>& argv) {
  ReapOrphans();
  if (argv.empty() || argv[0].empty()) {
    log::Warn("cannot start a program: no program given");
    return -1;
  }
  std::vector<char*> args;
  // The pointers borrow the strings in argv, which outlive the spawn call. The closing null marks
  // the end of the vector.
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  // Our sockets, audio device and files are none of the child's business.
  posix_spawn_file_actions_addclosefrom_np(&actions, STDERR_FILENO + 1);

  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  // The system does not let the action of SIGKILL or SIGSTOP be changed, so both stay out of the
  // set.
  sigdelset(&all, SIGKILL);
  sigdelset(&all, SIGSTOP);
  // Blocked and ignored signals are inherited across exec; the child starts with none blocked and
  // default actions.
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  // Its own session: a terminal's Ctrl-C for us does not close the user's browser.
  posix_spawnattr_setflags(&attr,
                           POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSID);

  pid_t pid = -1;
  int err = ::posix_spawnp(&pid, args[0], &actions, &attr, args.data(), environ);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&actions);
  // posix_spawnp returns the error number itself, so errno is not consulted.
  if (err != 0) {
    log::Warn("cannot start ", Printable(argv[0]), ": ",
              std::error_code(err, std::generic_category()).message());
    return -1;
  }
  ReapInBackground(pid);
  return pid;
}

void System::SetSpawner(Spawner spawner) { g_spawner = std::move(spawner); }

bool System::OpenURL(std::string_view url) {
  if (url.empty()) return false;
  auto refuse = [&](const char* why) {
    log::Warn("refused to open address \"", Printable(url), "\": ", why);
    return false;
  };
  // xdg-open would read a leading '-' as an option.
  if (url.front() == '-') return refuse("it starts with '-'");
  if (HasControlCharacters(url)) return refuse("it holds control characters");
  std::string scheme = SchemeOf(url);
  if (scheme != "http" && scheme != "https" && scheme != "mailto")
    return refuse("only http, https and mailto addresses are opened");

  std::vector<std::string> argv{"xdg-open", std::string(url)};
  // Success means that the program was started, not that a page was shown.
  bool started = g_spawner ? g_spawner(argv) : Spawn(argv) > 0;
  if (!started) log::Warn("could not open address \"", url, "\" in the browser");
  return started;
}

void System::RequestQuit() { g_quit = true; }
bool System::QuitRequested() { return g_quit; }
void System::ClearQuitRequest() { g_quit = false; }

std::string System::Version() { return MELODARIA_VERSION; }

System::DateTime System::LocalNow() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (!localtime_r(&now, &local)) return {};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1. A failed
  // conversion returns all zeros.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

System::Size System::ScreenSize() {
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumVideoDisplays() > 0) {
    SDL_DisplayMode mode;
    if (SDL_GetCurrentDisplayMode(0, &mode) == 0 && mode.w > 0 && mode.h > 0)
      return {mode.w, mode.h};
  }
  return kDefaultScreenSize;
}

float System::ScreenDpi() {
  if (SDL_WasInit(SDL_INIT_VIDEO) && SDL_GetNumVideoDisplays() > 0) {
    float diagonal = 0, horizontal = 0, vertical = 0;
    // Some displays report no or absurd physical sizes; those get the default too.
    if (SDL_GetDisplayDPI(0, &diagonal, &horizontal, &vertical) == 0 && std::isfinite(diagonal) &&
        diagonal >= 40 && diagonal <= 1200)
      return diagonal;
  }
  return kDefaultDpi;
}

void System::SetKeepAwake(bool keep_awake) {
  // Stored even without video, so KeepAwake() can still report the wish once video is up.
  g_keep_awake = keep_awake;
  if (!SDL_WasInit(SDL_INIT_VIDEO)) return;
  if (keep_awake) {
    SDL_DisableScreenSaver();
  } else {
    SDL_EnableScreenSaver();
  }
}

bool System::KeepAwake() { return g_keep_awake; }

}  // namespace engine
