#pragma once
// Strings and integers by key, kept in one JSON object in a file.
//
// Saving writes a temporary file next to the old one, syncs it and renames it over the old one,
// so a crash or a full disk leaves either the old file or the new one, never half of one.
// A file that cannot be read or parsed is moved aside (kept for the user) and the store starts
// empty. Values of another type than a getter asks for are kept as they are and read as the
// fallback.
#include <filesystem>
#include <optional>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace engine {

class Prefs {
 public:
  // An empty store without a file; Save() fails until a path is given with Open().
  Prefs() = default;

  // Reads the store from `file`. A missing file gives an empty store; an unreadable or corrupt
  // one is renamed to "<file>.broken-YYYYMMDD-HHMMSS" with a warning and the store starts empty.
  static Prefs Open(std::filesystem::path file);

  // $XDG_CONFIG_HOME/melodaria/preferences.json, else ~/.config/melodaria/preferences.json.
  static std::filesystem::path DefaultPath();

  const std::filesystem::path& Path() const { return path_; }

  std::string GetString(std::string_view key, std::string_view fallback = "") const;
  void SetString(std::string_view key, std::string_view value);
  int GetInt(std::string_view key, int fallback = 0) const;
  void SetInt(std::string_view key, int value);

  // The stored value as text, whatever its type (integers in decimal); nullopt when missing.
  std::optional<std::string> GetAsText(std::string_view key) const;

  bool HasKey(std::string_view key) const;
  void DeleteKey(std::string_view key);
  void DeleteAll();

  // Writes the store now. On failure the error is logged, the old file stays as it was, the
  // changes stay in memory (still dirty) and the result is false.
  bool Save();
  // Save() when there are unsaved changes; true when nothing needed saving.
  bool SaveIfDirty();
  bool IsDirty() const { return dirty_; }

 private:
  explicit Prefs(std::filesystem::path file) : path_(std::move(file)) {}
  void Load();
  bool SetAside(const std::string& reason);
  void Put(std::string_view key, nlohmann::json value);

  std::filesystem::path path_;
  nlohmann::json values_ = nlohmann::json::object();
  bool dirty_ = false;
  // A broken file that could not be moved aside yet; Save() must not replace it.
  bool broken_file_in_place_ = false;
};

}  // namespace engine
