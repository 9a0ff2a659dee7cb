/*
 * Answers locale questions from one process-wide State, mostly through ICU: order, lower case,
 * language names and interface texts. SetCurrent changes only the code and its ICU id; the
 * collator and string table are built when Compare or Strings next needs them. Codes pass
 * IsValidCode before they reach ICU or become part of a resource path. Where ICU or a table fails,
 * callers get a plainer answer (byte order, ASCII lowering, the key itself) instead of an error.
 */
#include "engine/locale/Locale.hpp"

#include <unicode/bytestream.h>
#include <unicode/casemap.h>
#include <unicode/coll.h>
#include <unicode/locdspnm.h>
#include <unicode/locid.h>
#include <unicode/stringpiece.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <system_error>

#include "engine/Log.hpp"
#include "engine/Resources.hpp"

namespace engine {
namespace {

// `icu_id` is derived from `current`, so the two must change together, as they do in SetCurrent.
struct State {
  std::string current = "en";
  std::string icu_id = "en";  // ICU's canonical id of `current`, for case mapping
  std::vector<std::string> languages;
  // Set by any SetInterfaceLanguages call, even one that leaves `languages` empty.
  bool ready = false;
  // nullptr when ICU could not make a collator for the locale: byte order then.
  std::map<std::string, std::unique_ptr<icu::Collator>, std::less<>> collators;
  // One table at a time; Strings() replaces it when its code() differs from `current`.
  std::unique_ptr<StringTable> strings;
};

State& S() {
  static State state;
  return state;
}

// Plain ASCII ranges: the answer does not depend on the C locale, and bytes of multi-byte UTF-8
// characters never count as letters.
bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsAlnum(char c) { return IsAlpha(c) || (c >= '0' && c <= '9'); }

icu::Locale IcuLocale(std::string_view code) {
  std::string id(code);
  std::replace(id.begin(), id.end(), '-', '_');
  return icu::Locale::createCanonical(id.c_str());
}

// ICU takes lengths as int32_t; longer text is not worth a special path.
bool FitsIcu(std::string_view a) { return a.size() <= static_cast<size_t>(INT32_MAX); }

// Refers to the text without copying it, so the text must outlive the piece. Check FitsIcu first,
// or the length cast can overflow.
icu::StringPiece Piece(std::string_view text) {
  return icu::StringPiece(text.data(), static_cast<int32_t>(text.size()));
}

// The cache owns the result, which stays valid until ClearCaches. A failure is cached too, as
// nullptr, so the warning appears once per locale and not on every comparison.
const icu::Collator* CurrentCollator() {
  State& s = S();
  auto it = s.collators.find(s.current);
  if (it != s.collators.end()) return it->second.get();
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::Collator> collator(
      icu::Collator::createInstance(IcuLocale(s.current), status));
  if (U_FAILURE(status) || !collator) {
    log::Warn("no collation for locale \"", s.current, "\" (", u_errorName(status),
              "); titles are ordered by code point");
    collator.reset();
  }
  return s.collators.emplace(s.current, std::move(collator)).first->second.get();
}

// "en_US.UTF-8" → "en"; "" for "C", "POSIX" and anything that is not a language.
std::string LanguageOfPosixLocale(std::string_view value) {
  // Without a '.' or '@' the search gives npos and substr keeps the whole value. "en_US.UTF-8"
  // becomes "en_US" here and "en" on the next line; "C" (one letter) and "POSIX" (five) then fail
  // the length test.
  value = value.substr(0, value.find_first_of(".@"));
  std::string_view language = value.substr(0, value.find_first_of("_-"));
  if (language.size() < 2 || language.size() > 3) return "";
  std::string out;
  for (char c : language) {
    if (!IsAlpha(c)) return "";
    // Setting bit 0x20 lowers an ASCII letter ('E' 0x45 becomes 'e' 0x65); it is right only
    // because IsAlpha has just passed.
    out += static_cast<char>(c | 0x20);
  }
  return out;
}

std::string Utf8(const icu::UnicodeString& text) {
  std::string out;
  text.toUTF8String(out);
  return out;
}

}  // namespace

// For "pt_BR" the language ends at 2 and the one part, "BR", has length 2, so it passes. "en_"
// fails because its last part is empty, and "en.json" because '.' is no separator. Slashes and
// dots are refused as well, which lets LoadTexts build a path from a valid code.
bool Locale::IsValidCode(std::string_view code) {
  size_t language = 0;
  while (language < code.size() && IsAlpha(code[language])) ++language;
  if (language < 2 || language > 3) return false;
  size_t i = language;
  while (i < code.size()) {
    if (code[i] != '_' && code[i] != '-') return false;
    size_t start = ++i;
    while (i < code.size() && IsAlnum(code[i])) ++i;
    if (i - start < 2 || i - start > 8) return false;
  }
  return true;
}

void Locale::SetCurrent(std::string_view code) {
  if (!IsValidCode(code)) {
    log::Warn("refused locale code \"", code, "\"; keeping \"", S().current, "\"");
    return;
  }
  S().current = std::string(code);
  // Worked out once here so that ToLower need not canonicalize the code on every call.
  S().icu_id = IcuLocale(code).getName();
}

const std::string& Locale::Current() { return S().current; }

// Both routes give -1, 0 or 1. Text too long for ICU, a missing collator or a failed comparison
// falls through to byte order, which for valid UTF-8 is also code point order.
int Locale::Compare(std::string_view a, std::string_view b) {
  const icu::Collator* collator = CurrentCollator();
  if (collator && FitsIcu(a) && FitsIcu(b)) {
    UErrorCode status = U_ZERO_ERROR;
    UCollationResult result = collator->compareUTF8(Piece(a), Piece(b), status);
    if (U_SUCCESS(status)) return static_cast<int>(result);
  }
  int byte_order = a.compare(b);
  return (byte_order > 0) - (byte_order < 0);
}

std::string Locale::ToLower(std::string_view text) {
  if (FitsIcu(text)) {
    // Local to this block, so whatever ICU wrote before failing is dropped and the fallback starts
    // again from the original text.
    std::string out;
    out.reserve(text.size());
    icu::StringByteSink<std::string> sink(&out);
    UErrorCode status = U_ZERO_ERROR;
    icu::CaseMap::utf8ToLower(S().icu_id.c_str(), 0, Piece(text), sink, nullptr, status);
    if (U_SUCCESS(status)) return out;
    log::Warn("lower-casing failed (", u_errorName(status), "); only ASCII letters lowered");
  }
  // Bytes of multi-byte characters lie outside A–Z and pass through unchanged.
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c | 0x20);
  return out;
}

std::string Locale::DeviceLanguage() {
  // POSIX order: the first of these that is set decides, even when it names no language.
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const char* value = std::getenv(name);
    if (!value || !*value) continue;
    std::string language = LanguageOfPosixLocale(value);
    if (!language.empty()) return language;
    // With LC_ALL=C and LANG=de_DE the search ends at LC_ALL, so the answer comes from ICU's
    // default and not from LANG.
    break;
  }
  std::string language = icu::Locale::getDefault().getLanguage();
  return IsValidCode(language) ? language : "en";
}

// Keeps the first of equal codes, and so the order. Codes are compared as spelled: "pt_BR" and
// "pt-BR" count as two.
void Locale::SetInterfaceLanguages(std::vector<std::string> codes) {
  std::vector<std::string> kept;
  for (auto& code : codes) {
    if (!IsValidCode(code)) {
      log::Warn("interface language \"", code, "\" is not a locale code; left out");
    } else if (std::find(kept.begin(), kept.end(), code) != kept.end()) {
      log::Warn("interface language \"", code, "\" is listed twice; the second is left out");
    } else {
      kept.push_back(std::move(code));
    }
  }
  if (kept.empty()) log::Warn("no interface languages set");
  // Replaces the whole list; nothing is merged with an earlier call.
  S().languages = std::move(kept);
  S().ready = true;
}

bool Locale::Ready() { return S().ready; }

std::vector<Locale::Info> Locale::AvailableLocales() {
  std::vector<Info> out;
  for (const auto& code : S().languages) out.push_back({code, DisplayName(code)});
  return out;
}

// The same locale serves as the language to write in and the language to name, which is what gives
// "한국어" for "ko".
std::string Locale::DisplayName(std::string_view code) {
  if (!IsValidCode(code)) return std::string(code);
  icu::Locale locale = IcuLocale(code);
  UDisplayContext context[] = {UDISPCTX_CAPITALIZATION_FOR_UI_LIST_OR_MENU};
  std::unique_ptr<icu::LocaleDisplayNames> names(
      icu::LocaleDisplayNames::createInstance(locale, context, 1));
  if (!names) return std::string(code);
  icu::UnicodeString name;
  names->localeDisplayName(locale, name);
  return name.isEmpty() ? std::string(code) : Utf8(name);
}

std::vector<std::string> Locale::StringTableCodes() {
  namespace fs = std::filesystem;
  // A set sorts the codes and merges one found in several roots.
  std::set<std::string> codes;
  for (const auto& root : Resources::Roots()) {
    std::error_code ec;
    // A root without a Strings folder sets `ec`, which ends this loop at once and moves on to the
    // next root.
    for (fs::directory_iterator it(root / "Strings", ec), end; !ec && it != end; it.increment(ec)) {
      if (!it->is_regular_file(ec)) continue;
      fs::path file = it->path().filename();
      std::string ext = file.extension().string();
      // Only these two extensions are stripped. "en.json" and a bare "en" both give "en", while
      // "en.bak" is tested whole and refused for its dot.
      std::string code = (ext == ".json" || ext == ".txt") ? file.stem().string() : file.string();
      if (IsValidCode(code)) codes.insert(code);
    }
  }
  return {codes.begin(), codes.end()};
}

// The reference lasts until the table is replaced: by the first call after a change of locale, or
// by ClearCaches. Don't hold it across either.
const StringTable& Locale::Strings() {
  State& s = S();
  if (!s.strings || s.strings->code() != s.current)
    s.strings = std::make_unique<StringTable>(StringTable::Load(s.current));
  return *s.strings;
}

void Locale::ClearCaches() {
  S().collators.clear();
  S().strings.reset();
}

StringTable StringTable::Load(std::string_view code) {
  StringTable table;
  table.code_ = std::string(code);
  table.texts_ = LoadTexts(code);
  // For "en" itself `english_` stays empty, since the main table already holds those texts.
  if (code != "en") table.english_ = LoadTexts("en");
  return table;
}

// Every failure gives an empty table and a warning, so Get falls back to English or the key.
StringTable::Texts StringTable::LoadTexts(std::string_view code) {
  Texts texts;
  if (!Locale::IsValidCode(code)) {
    log::Warn("no string table for \"", code, "\": not a locale code");
    return texts;
  }
  std::string path = "Strings/" + std::string(code);
  std::optional<std::string> text = Resources::LoadText(path);
  if (!text) {
    log::Warn("string table ", path, " is missing");
    return texts;
  }
  // With exceptions off, malformed text comes back as a discarded value, tested next.
  nlohmann::json parsed = nlohmann::json::parse(*text, nullptr, /*allow_exceptions=*/false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    log::Warn("string table ", path, " is not a JSON object; ignored");
    return texts;
  }
  for (auto& [key, value] : parsed.items()) {
    if (value.is_string()) {
      texts.emplace(key, value.get<std::string>());
    } else {
      log::Warn("string table ", path, ": \"", key, "\" is not a text; ignored");
    }
  }
  return texts;
}

std::string StringTable::Get(std::string_view key) const {
  if (auto it = texts_.find(key); it != texts_.end()) return it->second;
  if (auto it = english_.find(key); it != english_.end()) return it->second;
  return std::string(key);
}

// True exactly when Get would find a text and not just echo the key.
bool StringTable::Has(std::string_view key) const {
  return texts_.find(key) != texts_.end() || english_.find(key) != english_.end();
}

}  // namespace engine
