/*
 * Holds preferences as one JSON object in memory and carries it to and from a file. Open reads the
 * file once through Load; after that getters and setters touch memory only, and setters raise
 * `dirty_` when a value really changes, which SaveIfDirty consults. When something other than a
 * readable JSON object is found, the store starts empty and SetAside renames the file so that a
 * later save cannot destroy it. If that rename fails, `broken_file_in_place_` makes Save try it
 * again before writing.
 */
#include "engine/prefs/Prefs.hpp"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <optional>
#include <system_error>
#include <vector>

#include "engine/Log.hpp"
#include "engine/Resources.hpp"

namespace engine {
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// JSON text must be UTF-8; ill-formed bytes become U+FFFD here so that what is kept in memory
// is exactly what the file will hold.
std::string ValidUtf8(std::string_view text, bool& changed) {
  changed = false;
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const uint8_t*>(text.data());
  int32_t length = static_cast<int32_t>(text.size());
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    // Moves `i` past one character, or past an ill-formed sequence, for which `c` is negative. The
    // bytes a, 0xFF, b thus come out as a, U+FFFD, b, with `changed` set.
    U8_NEXT(s, i, length, c);
    if (c < 0) {
      out += "\xEF\xBF\xBD";
      changed = true;
    } else {
      out.append(text.data() + start, static_cast<size_t>(i - start));
    }
  }
  return out;
}

std::string ValidKey(std::string_view key) {
  bool changed = false;
  std::string valid = ValidUtf8(key, changed);
  if (changed) log::Warn("preference key is not valid UTF-8; stored as \"", valid, "\"");
  return valid;
}

// Local time to the second, so two calls can give the same text; SetAside numbers its names for
// that case.
std::string Timestamp() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y%m%d-%H%M%S", &local);
  return buf;
}

std::string ErrnoText(int err) { return std::error_code(err, std::generic_category()).message(); }

// write() may take fewer bytes than asked: if it takes 60 of 100, the loop goes on with the
// remaining 40. On false, errno still holds the cause for the caller's message.
bool WriteAll(int fd, const std::string& data) {
  const char* p = data.data();
  size_t left = data.size();
  while (left > 0) {
    ssize_t n = ::write(fd, p, left);
    if (n < 0) {
      // A signal arrived before anything was written; the same bytes are tried again.
      if (errno == EINTR) continue;
      return false;
    }
    p += n;
    left -= static_cast<size_t>(n);
  }
  return true;
}

// A rename is a change to the folder, so the folder is synced too for the new name to survive a
// power loss. Failure is not reported to the caller, as the file is already in place.
void SyncFolder(const fs::path& dir) {
  int fd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  if (::fsync(fd) != 0) log::Debug("could not sync folder ", dir, ": ", ErrnoText(errno));
  ::close(fd);
}

}  // namespace

Prefs Prefs::Open(fs::path file) {
  Prefs prefs(std::move(file));
  prefs.Load();
  return prefs;
}

fs::path Prefs::DefaultPath() {
  // The XDG base directory rules say a relative XDG_CONFIG_HOME is to be ignored.
  if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
    return fs::path(xdg) / "melodaria" / "preferences.json";
  fs::path home;
  if (const char* h = std::getenv("HOME"); h && *h) {
    home = h;
  } else {
    std::vector<char> buf(16384);
    passwd pw{};
    passwd* found = nullptr;
    // getpwuid_r returns 0 with `found` null when the user has no entry, so both are tested. The
    // strings live in `buf`; `home` copies the path before it goes.
    if (getpwuid_r(getuid(), &pw, buf.data(), buf.size(), &found) == 0 && found && found->pw_dir)
      home = found->pw_dir;
  }
  if (home.empty()) {
    log::Warn("neither XDG_CONFIG_HOME nor HOME is set; keeping preferences in the current folder");
    home = ".";
  }
  return home / ".config" / "melodaria" / "preferences.json";
}

void Prefs::Load() {
  if (path_.empty()) {
    log::Warn("no preferences file given; preferences are kept in memory only");
    return;
  }
  std::error_code ec;
  fs::file_status status = fs::status(path_, ec);
  // Tested before `ec`, because status() can set `ec` for a missing file as well, and that case is
  // normal and must not block saving.
  if (status.type() == fs::file_type::not_found) {
    log::Info("no preferences file yet at ", path_, "; starting with empty preferences");
    return;
  }
  if (ec) {
    // The file may be there and fine (in a folder we cannot search): it is not overwritten
    // until it has been moved aside.
    log::Error("cannot look at preferences file ", path_, ": ", ec.message(),
               "; starting with empty preferences");
    broken_file_in_place_ = true;
    return;
  }
  if (status.type() != fs::file_type::regular) {
    SetAside("is not a regular file");
    return;
  }
  std::optional<Bytes> bytes = ReadFile(path_);
  if (!bytes) {
    SetAside("cannot be read");
    return;
  }
  // Empty text would fail to parse anyway; this gives the log a clearer reason.
  if (bytes->empty()) {
    SetAside("is empty");
    return;
  }
  json parsed = json::parse(bytes->begin(), bytes->end(), nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded()) {
    SetAside("is not valid JSON");
    return;
  }
  if (!parsed.is_object()) {
    SetAside("does not hold a JSON object");
    return;
  }
  // Reached only with an object, which the lookups by key depend on. `dirty_` stays false, as
  // memory now matches the file.
  values_ = std::move(parsed);
}

bool Prefs::SetAside(const std::string& reason) {
  std::string base = path_.string() + ".broken-" + Timestamp();
  fs::path aside = base;
  std::error_code ec;
  // rename() would silently replace an existing file, so a free name is sought: a second one in
  // the same second gets "-2". symlink_status also counts a dangling link as taken.
  for (int n = 2; fs::exists(fs::symlink_status(aside, ec)); ++n)
    aside = base + "-" + std::to_string(n);
  fs::rename(path_, aside, ec);
  if (ec) {
    log::Error("preferences file ", path_, " ", reason, " and could not be moved to ", aside, ": ",
               ec.message(), "; starting with empty preferences and leaving the file untouched");
    broken_file_in_place_ = true;
    return false;
  }
  log::Warn("preferences file ", path_, " ", reason, "; moved it to ", aside,
            " and starting with empty preferences");
  // Clears the mark of an earlier failed attempt, so Save may write to the path again.
  broken_file_in_place_ = false;
  return true;
}

std::string Prefs::GetString(std::string_view key, std::string_view fallback) const {
  auto it = values_.find(key);
  if (it == values_.end() || !it->is_string()) return std::string(fallback);
  return it->get<std::string>();
}

// A string comes back without quotes; other types come back as JSON text, such as 42 or true.
std::optional<std::string> Prefs::GetAsText(std::string_view key) const {
  auto it = values_.find(key);
  if (it == values_.end()) return std::nullopt;
  if (it->is_string()) return it->get<std::string>();
  return it->dump();
}

int Prefs::GetInt(std::string_view key, int fallback) const {
  auto it = values_.find(key);
  if (it == values_.end()) return fallback;
  // The parser stores non-negative integers as unsigned and negative ones as signed.
  // is_number_integer() is true for both, so the unsigned case comes first. A value outside int,
  // such as 3000000000, gives the fallback and is not cut down; so does a fraction like 1.5.
  if (it->is_number_unsigned()) {
    auto v = it->get<std::uint64_t>();
    return v <= static_cast<std::uint64_t>(INT_MAX) ? static_cast<int>(v) : fallback;
  }
  if (it->is_number_integer()) {
    auto v = it->get<std::int64_t>();
    return v >= INT_MIN && v <= INT_MAX ? static_cast<int>(v) : fallback;
  }
  return fallback;
}

void Prefs::Put(std::string_view key, json value) {
  // The key is repaired before the lookup, so the comparison below is with the entry that would be
  // overwritten.
  std::string k = ValidKey(key);
  auto it = values_.find(k);
  // Setting an equal value leaves `dirty_` alone and so causes no write.
  if (it != values_.end() && *it == value) return;
  values_[k] = std::move(value);
  dirty_ = true;
}

void Prefs::SetString(std::string_view key, std::string_view value) {
  bool changed = false;
  std::string valid = ValidUtf8(value, changed);
  if (changed)
    log::Warn("value of preference \"", key, "\" is not valid UTF-8; stored as \"", valid, "\"");
  Put(key, json(std::move(valid)));
}

void Prefs::SetInt(std::string_view key, int value) { Put(key, json(value)); }

bool Prefs::HasKey(std::string_view key) const { return values_.contains(key); }

void Prefs::DeleteKey(std::string_view key) {
  auto it = values_.find(key);
  if (it == values_.end()) return;
  values_.erase(it);
  dirty_ = true;
}

void Prefs::DeleteAll() {
  if (values_.empty()) return;
  values_ = json::object();
  dirty_ = true;
}

bool Prefs::SaveIfDirty() { return !dirty_ || Save(); }

// The order matters: write the temporary file, sync it, close it, rename it over the target, sync
// the folder. Until the rename the old file is untouched, so any earlier failure loses nothing on
// disk.
bool Prefs::Save() {
  if (path_.empty()) {
    log::Error("cannot save preferences: no file given");
    return false;
  }
  if (broken_file_in_place_ && !SetAside("could not be read earlier")) {
    log::Error("preferences not saved, so that ", path_, " is not overwritten");
    return false;
  }

  // Write through a symlink to where it points, so the link survives the rename.
  std::error_code ec;
  fs::path target = path_;
  if (fs::is_symlink(path_, ec)) {
    fs::path resolved = fs::canonical(path_, ec);
    if (!ec) target = resolved;
  }
  // A bare file name has an empty parent, which means the current folder.
  fs::path dir = target.parent_path();
  if (dir.empty()) dir = ".";
  auto fail = [&](const std::string& what) {
    log::Error("cannot save preferences to ", target, ": ", what,
               "; the changes are kept in memory");
    return false;
  };

  fs::create_directories(dir, ec);
  if (ec) return fail("cannot create folder " + dir.string() + ": " + ec.message());

  // In the target's own folder, because rename() cannot cross file systems.
  std::string name = (dir / (target.filename().string() + ".tmp-XXXXXX")).string();
  // mkostemp replaces the X's in place, so it needs a writable, null-terminated buffer; afterwards
  // `temp` holds the real name.
  std::vector<char> temp(name.begin(), name.end());
  temp.push_back('\0');
  // mkostemp makes the file readable by the user only, which suits preferences.
  int fd = ::mkostemp(temp.data(), O_CLOEXEC);
  if (fd < 0)
    return fail("cannot create a temporary file in " + dir.string() + ": " + ErrnoText(errno));

  // Non-ASCII text is written as it is, not escaped. The `replace` handler turns ill-formed UTF-8
  // into U+FFFD where dump() would otherwise throw.
  std::string data = values_.dump(2, ' ', false, json::error_handler_t::replace);
  data += '\n';
  std::string error;
  if (!WriteAll(fd, data)) {
    error = "cannot write " + std::string(temp.data()) + ": " + ErrnoText(errno);
  } else if (::fsync(fd) != 0) {
    error = "cannot sync " + std::string(temp.data()) + ": " + ErrnoText(errno);
  }
  // Closes in every case, but keeps an earlier error, since the first one explains the failure.
  // close() itself can report a late write error.
  if (::close(fd) != 0 && error.empty())
    error = "cannot close " + std::string(temp.data()) + ": " + ErrnoText(errno);
  if (error.empty() && ::rename(temp.data(), target.c_str()) != 0)
    error = "cannot rename " + std::string(temp.data()) + " over it: " + ErrnoText(errno);
  if (!error.empty()) {
    ::unlink(temp.data());
    return fail(error);
  }
  SyncFolder(dir);
  // Cleared only once the rename has succeeded; each failure above returns with it unchanged, so
  // SaveIfDirty tries again.
  dirty_ = false;
  log::Debug("saved preferences to ", target);
  return true;
}

}  // namespace engine
