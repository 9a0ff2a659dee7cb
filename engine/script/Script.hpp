#pragma once
// Scripted runs: a plain text file of commands that drive the program on simulated time and
// check what it shows. The format is described in docs/scripting.md and kept stable.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class Object;
class World;

// What a script needs from the program that runs it.
class ScriptHost {
 public:
  virtual ~ScriptHost() = default;
  virtual World& GetWorld() = 0;
  // Runs n frames of simulated time (1/60 s each).
  virtual void RunFrames(int n) = 0;
  virtual bool Screenshot(const std::string& file) = 0;
  // How many sounds of this clip have started so far.
  virtual int SoundsStarted(const std::string& clip) = 0;
  // The stored preference as text (integers in decimal), nullopt when missing.
  virtual std::optional<std::string> PrefValue(const std::string& key) = 0;
};

struct ScriptLine {
  int number = 0;
  std::vector<std::string> words;  // the command and its arguments, quotes removed
};

// Splits a line into words: spaces separate, "double quotes" group (with \" and \\ inside),
// and # starts a comment outside quotes. nullopt with `error` set on an unclosed quote.
std::optional<std::vector<std::string>> SplitScriptWords(std::string_view line, std::string& error);

// Finds an object by a script path:
//   Panel/Play        names from the scene root, separated by "/" ("\/" is a slash in a name)
//   tag:SongText/Sub  the first active object with the tag, then names below it
//   //C4/Label        the first active object of that name anywhere, then names below it
Object* ResolveObjectPath(World& world, std::string_view path);

class ScriptRunner {
 public:
  explicit ScriptRunner(ScriptHost& host) : host_(host) {}

  // Runs the script text; returns the exit status: 0 when every expectation held, 1 when
  // some failed (each printed), 2 on a script error (which stops the run).
  int Run(std::string_view text, std::string_view source_name);
  int RunFile(const std::string& file);

  const std::vector<std::string>& Failures() const { return failures_; }

 private:
  bool Execute(const ScriptLine& line);  // false on a script error
  void Fail(const ScriptLine& line, const std::string& message);
  Object* Need(const ScriptLine& line, const std::string& path);

  ScriptHost& host_;
  std::string source_;
  std::vector<std::string> failures_;
  std::string error_;
};

}  // namespace engine
