#pragma once
// The current locale: its collation and lower-casing (ICU), the interface languages the app
// ships with their own names, the device's language, and string tables per interface language.
// Main thread only, like the rest of the engine.
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

class StringTable;

class Locale {
 public:
  struct Info {
    std::string code;  // "en", "ko", "pt_BR"
    std::string name;  // the language's name in itself: "English", "한국어"
  };

  // A locale code: a language of two or three letters, then parts of letters and digits joined
  // by '_' or '-' ("en", "zh_Hant", "pt-BR"). Anything else is refused where a code is taken.
  static bool IsValidCode(std::string_view code);

  // Refuses an invalid code with a warning and keeps the current one. Starts as "en".
  static void SetCurrent(std::string_view code);
  static const std::string& Current();

  // Linguistic order of two UTF-8 strings in the current locale: < 0, 0 or > 0.
  static int Compare(std::string_view a, std::string_view b);
  static bool Less(std::string_view a, std::string_view b) { return Compare(a, b) < 0; }

  // Lower case by the current locale's rules (Turkish "I" becomes "ı"). UTF-8 in and out.
  static std::string ToLower(std::string_view text);

  // The language of the device: LC_ALL, LC_MESSAGES, LANG ("en_US.UTF-8" gives "en"), else
  // ICU's default locale, else "en".
  static std::string DeviceLanguage();

  // The interface languages the app ships, in the order the language list shows them (a stored
  // language index refers to this order). Invalid and repeated codes are dropped with a warning.
  static void SetInterfaceLanguages(std::vector<std::string> codes);
  // True once the interface languages have been set.
  static bool Ready();
  static std::vector<Info> AvailableLocales();
  // The language's own name for a code, as a menu shows it; the code itself when ICU has none.
  static std::string DisplayName(std::string_view code);

  // Codes of the string tables in the asset roots ("Strings/<code>.json"), sorted, for an app
  // that takes its interface languages from the tables it finds.
  static std::vector<std::string> StringTableCodes();

  // The string table of the current locale, loaded on first use after a change of locale.
  static const StringTable& Strings();
  // Forgets loaded tables and collators (after the asset roots change).
  static void ClearCaches();
};

// Interface texts of one language: a JSON object of key → text in the resource
// "Strings/<code>". A key missing there is looked up in English, then the key itself is shown.
class StringTable {
 public:
  StringTable() = default;
  static StringTable Load(std::string_view code);

  const std::string& code() const { return code_; }
  std::string Get(std::string_view key) const;
  bool Has(std::string_view key) const;

 private:
  using Texts = std::map<std::string, std::string, std::less<>>;
  static Texts LoadTexts(std::string_view code);

  std::string code_;
  Texts texts_;
  Texts english_;
};

}  // namespace engine
