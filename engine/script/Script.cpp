/*
 * Runs a test script, one command per line, against the world that `host_` provides. `Run` splits
 * the whole text into words first, then hands each line to `Execute` in order. Two kinds of
 * trouble are kept apart: a malformed command sets `error_` and ends the run with 2, while an
 * unmet expectation or a missing object goes through `Fail` into `failures_`, and the run
 * continues and returns 1 at its end. Input commands run frames after they act, so the lines that
 * follow see the state after those frames.
 */
#include "engine/script/Script.hpp"

#include <charconv>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "engine/Log.hpp"
#include "engine/core/World.hpp"
#include "engine/ui/Button.hpp"
#include "engine/ui/Dropdown.hpp"
#include "engine/ui/InputField.hpp"
#include "engine/ui/Slider.hpp"
#include "engine/ui/Text.hpp"
#include "engine/ui/Toggle.hpp"

namespace engine {

// Splits on blanks, with quotes allowed anywhere in a word: //"Play Button"/Label is the single
// word //Play Button/Label, and "" is an empty word. A blank or comment line gives an empty
// vector; nullopt means an unclosed quote.
std::optional<std::vector<std::string>> SplitScriptWords(std::string_view line,
                                                         std::string& error) {
  std::vector<std::string> words;
  size_t i = 0;
  while (i < line.size()) {
    char c = line[i];
    if (c == ' ' || c == '\t' || c == '\r') {
      ++i;
      continue;
    }
    // Tested only where a word begins, so a#b stays one word.
    if (c == '#') break;
    std::string word;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') {
      if (line[i] == '"') {
        ++i;
        bool closed = false;
        while (i < line.size()) {
          if (line[i] == '\\' && i + 1 < line.size() &&
              (line[i + 1] == '"' || line[i + 1] == '\\')) {
            word += line[i + 1];
            i += 2;
          } else if (line[i] == '"') {
            closed = true;
            ++i;
            break;
          } else {
            word += line[i++];
          }
        }
        if (!closed) {
          error = "unclosed quote";
          return std::nullopt;
        }
      } else {
        word += line[i++];
      }
    }
    words.push_back(std::move(word));
  }
  return words;
}

namespace {

// Splits "A/B\/C" into {"A", "B/C"}.
std::vector<std::string> PathNames(std::string_view path) {
  // Starts with one empty name, so callers can use names[0] even for an empty path.
  std::vector<std::string> names(1);
  for (size_t i = 0; i < path.size(); ++i) {
    if (path[i] == '\\' && i + 1 < path.size())
      names.back() += path[++i];
    else if (path[i] == '/')
      names.emplace_back();
    else
      names.back() += path[i];
  }
  return names;
}

// A null start or a missing child ends the walk with null; with no names left from `first` on, the
// result is `from` itself.
Object* Descend(Object* from, const std::vector<std::string>& names, size_t first) {
  for (size_t i = first; from && i < names.size(); ++i) from = from->FindChild(names[i]);
  return from;
}

// Depth first, in child order, and without testing `root` itself. An inactive or destroyed child
// is skipped along with everything below it.
Object* FirstActiveNamed(Object& root, std::string_view name) {
  for (auto& child : root.children()) {
    if (!child->ActiveSelf() || child->IsDestroyed()) continue;
    if (child->name() == name) return child.get();
    if (Object* found = FirstActiveNamed(*child, name)) return found;
  }
  return nullptr;
}

bool ParseNumber(const std::string& s, double& out) {
  std::istringstream in(s);
  in >> out;
  // Requiring the end of the input rejects trailing characters: 1.5 passes, 1.5x does not.
  return !in.fail() && in.eof();
}

// Takes a whole decimal int, with no leading plus or blank; overflow fails. `out` may change even
// on failure, as 12x stores 12 before the end check returns false.
bool ParseInt(const std::string& s, int& out) {
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
  return ec == std::errc() && p == s.data() + s.size();
}

// Puts single spaces between words, so a run of blanks in the script survives only inside quotes.
// With `from` past the last word the result is empty, which the expect commands use for "no value
// given".
std::string Join(const std::vector<std::string>& words, size_t from) {
  std::string out;
  for (size_t i = from; i < words.size(); ++i) {
    if (i > from) out += ' ';
    out += words[i];
  }
  return out;
}

// The text an object shows: its own text, or its first label below it (a button's).
const Text* TextOf(const Object& o) {
  if (auto* t = o.GetComponent<Text>()) return t;
  return o.GetComponentInChildren<Text>();
}

}  // namespace

Object* ResolveObjectPath(World& world, std::string_view path) {
  if (path.starts_with("tag:")) {
    auto names = PathNames(path.substr(4));
    return Descend(world.FindWithTag(names[0]), names, 1);
  }
  if (path.starts_with("//")) {
    auto names = PathNames(path.substr(2));
    // The keep-alive objects are searched only if the scene has no match for the first name. The
    // rest of the path is then followed from that one match; a later object of the same name is
    // not tried.
    Object* first = FirstActiveNamed(world.SceneRoot(), names[0]);
    if (!first) first = FirstActiveNamed(world.KeepAliveRoot(), names[0]);
    return Descend(first, names, 1);
  }
  auto names = PathNames(path);
  // The full path must exist in the scene; if any step is missing, it is tried again from the top
  // of the keep-alive objects.
  if (Object* o = Descend(&world.SceneRoot(), names, 0)) return o;
  return Descend(&world.KeepAliveRoot(), names, 0);
}

// Returns 2 for an unreadable file, otherwise the result of `Run`. Binary mode may leave a \r at
// line ends, which the splitter treats as a blank.
int ScriptRunner::RunFile(const std::string& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "script error: cannot read %s\n", file.c_str());
    return 2;
  }
  std::stringstream text;
  text << in.rdbuf();
  return Run(text.str(), file);
}

int ScriptRunner::Run(std::string_view text, std::string_view source_name) {
  source_ = std::string(source_name);
  failures_.clear();
  std::vector<ScriptLine> lines;
  int number = 0;
  size_t start = 0;
  // Parse the whole script first, so a typo at the end does not waste a long run.
  while (start <= text.size()) {
    // The last line needs no newline: for "a\nb" the second pass finds none, takes end = 3 and
    // sets start to 4, which ends the loop.
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    ++number;
    std::string error;
    auto words = SplitScriptWords(text.substr(start, end - start), error);
    if (!words) {
      std::fprintf(stderr, "script error: %s:%d: %s\n", source_.c_str(), number, error.c_str());
      return 2;
    }
    // Blank lines are dropped but still counted, so messages give the line's number in the source.
    // `Execute` relies on this filter when it reads the first word.
    if (!words->empty()) lines.push_back({number, std::move(*words)});
    start = end + 1;
  }
  for (const auto& line : lines) {
    if (!Execute(line)) {
      std::fprintf(stderr, "script error: %s:%d: %s\n", source_.c_str(), line.number,
                   error_.c_str());
      return 2;
    }
  }
  for (const auto& f : failures_) std::fprintf(stderr, "%s\n", f.c_str());
  if (!failures_.empty()) {
    std::fprintf(stderr, "%s: %zu expectation(s) failed\n", source_.c_str(), failures_.size());
    return 1;
  }
  return 0;
}

// Records the failure without stopping the script. An entry reads like: FAILED menu.txt:7:
// expect-text //Title Play: the text is "Start".
void ScriptRunner::Fail(const ScriptLine& line, const std::string& message) {
  std::ostringstream out;
  out << "FAILED " << source_ << ":" << line.number << ": " << Join(line.words, 0) << ": "
      << message;
  failures_.push_back(out.str());
}

// On null the failure is already recorded, so callers just skip their action.
Object* ScriptRunner::Need(const ScriptLine& line, const std::string& path) {
  Object* o = ResolveObjectPath(host_.GetWorld(), path);
  if (!o) Fail(line, "no object at " + path);
  return o;
}

bool ScriptRunner::Execute(const ScriptLine& line) {
  const auto& w = line.words;
  const std::string& cmd = w[0];
  // Counts exclude the command itself. Call it before reading w[1] or later words: the || chains
  // below stop at its false and never index past the end.
  auto args = [&](size_t min, size_t max) {
    if (w.size() - 1 < min || w.size() - 1 > max) {
      error_ = cmd + ": expected " + std::to_string(min) +
               (max != min ? (max > 100 ? " or more" : " to " + std::to_string(max)) : "") +
               " argument(s)";
      return false;
    }
    return true;
  };
  // A bad argument: the arity message from args() if it gave one, else this one.
  auto Bad = [&](const char* message) {
    if (error_.empty()) error_ = message;
    return false;
  };
  World& world = host_.GetWorld();
  // Any maximum above 100 is reported as "or more", so this value stands for an open-ended
  // argument list.
  constexpr size_t kMany = 1000;

  if (cmd == "wait") {
    double seconds;
    if (!args(1, 1) || !ParseNumber(w[1], seconds) || seconds < 0)
      return Bad("wait: expected seconds");
    // Counts 60 frames to a second, rounded to the nearest: 0.5 gives 30 frames, 0.01 gives 1 and
    // 0.005 gives 0.
    host_.RunFrames(static_cast<int>(seconds * 60 + 0.5));
  } else if (cmd == "frames") {
    int n;
    if (!args(1, 1) || !ParseInt(w[1], n) || n < 0) return Bad("frames: expected a count");
    host_.RunFrames(n);
  } else if (cmd == "tap" || cmd == "press" || cmd == "release") {
    if (!args(1, 2)) return false;
    // A tap defaults to another pointer than press and release, so tapping during a held press
    // does not reuse the held pointer.
    int pointer = cmd == "tap" ? 0 : 1;
    if (w.size() == 3 && !ParseInt(w[2], pointer)) {
      error_ = cmd + ": pointer must be a number";
      return false;
    }
    if (Object* o = Need(line, w[1])) {
      if (!o->ActiveInHierarchy()) {
        Fail(line, "object is not active");
      } else {
        Vec2 at = o->WorldRect().Center();
        Object* receiver = world.HitTest(at);
        // The press goes where the user's finger would go; say so when that is elsewhere.
        auto related = [](const Object* a, const Object* b) {
          // Checked in both directions below: a tap on a label may be taken by the button above
          // it, and a tap on a button may land on its label.
          for (const Object* p = a; p; p = p->parent())
            if (p == b) return true;
          return false;
        };
        // A release is not checked, so it may end a press over something else. A failed check is
        // only recorded; the pointer events are still sent.
        if (cmd != "release" && !(receiver && (related(receiver, o) || related(o, receiver))))
          Fail(line, receiver ? "the pointer lands on " + receiver->Path() + " instead"
                              : "nothing there takes the pointer");
        if (cmd != "release") world.PointerDown(pointer, at);
        if (cmd != "press") world.PointerUp(pointer, at);
      }
    }
    // Runs even if the object was missing or inactive, so the number of frames does not depend on
    // failures.
    host_.RunFrames(1);
  } else if (cmd == "key") {
    if (!args(1, 1)) return false;
    world.KeyPressed(w[1]);
    host_.RunFrames(1);
  } else if (cmd == "set-slider") {
    double value;
    if (!args(2, 2) || !ParseNumber(w[2], value)) return Bad("set-slider: expected a number");
    if (Object* o = Need(line, w[1])) {
      if (auto* s = o->GetComponent<Slider>())
        world.Guard(o, "set-slider", [&] { s->SetValue(static_cast<float>(value)); });
      else
        Fail(line, "no slider at " + w[1]);
    }
    host_.RunFrames(1);
  } else if (cmd == "set-toggle") {
    if (!args(2, 2) || (w[2] != "on" && w[2] != "off"))
      return Bad("set-toggle: expected on or off");
    if (Object* o = Need(line, w[1])) {
      if (auto* t = o->GetComponent<Toggle>())
        world.Guard(o, "set-toggle", [&] { t->SetIsOn(w[2] == "on"); });
      else
        Fail(line, "no toggle at " + w[1]);
    }
    host_.RunFrames(1);
  } else if (cmd == "type") {
    if (!args(2, kMany)) return false;
    if (Object* o = Need(line, w[1])) {
      if (auto* field = o->GetComponent<InputField>()) {
        // Focus has to come first, since `TextInput` is given only the text and no target field.
        world.SetFocus(field);
        world.TextInput(Join(w, 2));
      } else {
        Fail(line, "no text input at " + w[1]);
      }
    }
    host_.RunFrames(1);
  } else if (cmd == "select") {
    int index;
    if (!args(2, 2) || !ParseInt(w[2], index)) return Bad("select: expected an index");
    if (Object* o = Need(line, w[1])) {
      if (auto* d = o->GetComponent<Dropdown>())
        world.Guard(o, "select", [&] { d->SetValue(index); });
      else
        Fail(line, "no drop-down at " + w[1]);
    }
    host_.RunFrames(1);
  } else if (cmd == "screenshot") {
    if (!args(1, 1)) return false;
    if (!host_.Screenshot(w[1])) Fail(line, "could not write " + w[1]);
  } else if (cmd == "expect-scene") {
    if (!args(1, 1)) return false;
    // Apart from the name, only the index 0 is accepted; any other number is compared as a scene
    // name.
    if (world.ActiveSceneName() != w[1] && !(w[1] == "0" && world.ActiveSceneIndex() == 0))
      Fail(line, "the scene is " + world.ActiveSceneName());
  } else if (cmd == "expect-text") {
    if (!args(1, kMany)) return false;
    // With a path alone this is empty, so the command then expects an empty text.
    std::string expected = Join(w, 2);
    if (Object* o = Need(line, w[1])) {
      const Text* t = TextOf(*o);
      if (!t)
        Fail(line, "no text at " + w[1]);
      else if (t->text() != expected)
        Fail(line, "the text is \"" + t->text() + "\"");
    }
  } else if (cmd == "expect-active") {
    if (!args(2, 2) || (w[2] != "true" && w[2] != "false"))
      return Bad("expect-active: expected true or false");
    // Resolved without `Need`, because a missing object counts as inactive: expecting false passes
    // when nothing is at the path.
    Object* o = ResolveObjectPath(world, w[1]);
    bool active = o && o->ActiveInHierarchy();
    if (active != (w[2] == "true"))
      Fail(line, o ? (active ? "it is active" : "it is not active") : "no object at " + w[1]);
  } else if (cmd == "expect-children") {
    int n;
    if (!args(2, 2) || !ParseInt(w[2], n)) return Bad("expect-children: expected a count");
    if (Object* o = Need(line, w[1])) {
      int count = 0;
      // Destroyed children can still be in the list, so they are left out of the count.
      for (auto& c : o->children()) count += c->IsDestroyed() ? 0 : 1;
      if (count != n) Fail(line, "it has " + std::to_string(count));
    }
  } else if (cmd == "expect-pref") {
    if (!args(1, kMany)) return false;
    std::string expected = Join(w, 2);
    auto value = host_.PrefValue(w[1]);
    // A missing preference satisfies an empty expectation, just as a stored empty value does.
    if (!value && !expected.empty())
      Fail(line, "the preference is missing");
    else if (value && *value != expected)
      Fail(line, "the preference is \"" + *value + "\"");
  } else if (cmd == "expect-sound") {
    // A negative count means none was given: one start or more is then enough. An explicit 0
    // demands that the clip never started.
    int count = -1;
    if (!args(1, 2) || (w.size() == 3 && !ParseInt(w[2], count)))
      return Bad("expect-sound: expected a clip and an optional count");
    int started = host_.SoundsStarted(w[1]);
    if (count < 0 ? started == 0 : started != count)
      Fail(line, w[1] + " started " + std::to_string(started) + " time(s)");
  } else {
    error_ = "unknown command \"" + cmd + "\"";
    return false;
  }
  return true;
}

}  // namespace engine
