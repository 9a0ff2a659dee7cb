/*
 * Turns font family names into files through fontconfig and decides which font draws each part of
 * a text. MatchFont does the lookup for both FindFont, which wants just the face, and FontChain,
 * which also keeps the face's character set. In a chain, faces_ and coverage_ run in parallel:
 * entry i of one describes entry i of the other, and that index is what FaceFor and Runs hand out.
 * Earlier families win, so the order given to FromFamilies is the order of preference.
 */
#include "engine/render/Fonts.hpp"

#include <fontconfig/fontconfig.h>
#include <unicode/uchar.h>
#include <unicode/uscript.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <climits>
#include <system_error>
#include <utility>

#include "engine/Log.hpp"

namespace engine {
namespace fs = std::filesystem;

// Holds one reference to a fontconfig character set and drops it on destruction. Chains keep it
// through shared_ptr, so copies of a chain share the set and the last one releases it; copying
// Coverage itself would release the reference twice.
struct FontChain::Coverage {
  explicit Coverage(FcCharSet* s) : set(s) {}
  ~Coverage() { FcCharSetDestroy(set); }
  Coverage(const Coverage&) = delete;
  Coverage& operator=(const Coverage&) = delete;
  FcCharSet* set;
};

namespace {

struct Match {
  FontFace face;
  FcCharSet* charset = nullptr;  // owned by the caller
};

// Checks every family name of the font, since one font can carry several, for instance in
// different languages. The loop ends when fontconfig has no name at index n.
bool HasFamily(FcPattern* font, std::string_view family) {
  std::string wanted(family);
  FcChar8* name = nullptr;
  for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
    if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(wanted.c_str())) == 0)
      return true;
  }
  return false;
}

// Asks fontconfig for the best match, then accepts it only if the family is right, it has a file
// and a character set, and the file exists. On success the caller owns the charset and must
// destroy it or give it to a Coverage.
std::optional<Match> MatchFont(std::string_view family, bool bold) {
  FcConfig* config = FcConfigGetCurrent();
  if (!config) {
    log::Warn("fontconfig has no configuration; no fonts found");
    return std::nullopt;
  }
  std::string name(family);
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcPatternAddInteger(pattern, FC_SLANT, FC_SLANT_ROMAN);
  // FcFontMatch expects a pattern that has been through both substitutions, the configuration's
  // rules first and then the defaults for whatever is still unset.
  FcConfigSubstitute(config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* font = FcFontMatch(config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!font) return std::nullopt;

  std::optional<Match> match;
  FcChar8* file = nullptr;
  FcCharSet* charset = nullptr;
  // fontconfig always offers its nearest font; only the family we asked for will do.
  if (HasFamily(font, family) && FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetCharSet(font, FC_CHARSET, 0, &charset) == FcResultMatch) {
    int index = 0;
    int weight = FC_WEIGHT_REGULAR;
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    match = Match{};
    match->face.family = name;
    match->face.file = reinterpret_cast<const char*>(file);
    match->face.index = index;
    // Semi-bold already counts as bold, so the renderer does not thicken such a face again.
    match->face.bold = weight >= FC_WEIGHT_DEMIBOLD;
    // The file name and the charset belong to the font pattern, so both are copied out before the
    // pattern is destroyed below; for the charset this takes a reference of our own.
    match->charset = FcCharSetCopy(charset);
  }
  FcPatternDestroy(font);
  if (!match) return std::nullopt;

  std::error_code ec;
  if (!fs::is_regular_file(match->face.file, ec)) {
    log::Warn("fontconfig lists ", match->face.file, " for \"", name,
              "\" but the file is not there (a stale font cache?)");
    FcCharSetDestroy(match->charset);
    return std::nullopt;
  }
  if (bold && !match->face.bold)
    log::Warn("font \"", name, "\" has no bold face; its regular face is emboldened");
  return match;
}

// True for characters that must stay in the preceding run whatever its font covers. The category
// test catches marks with a script of their own, such as the Devanagari vowel sign U+093F, which
// the inherited-script test would miss.
bool IsSticky(UChar32 c) {
  // Marks and joiners belong to the character before them; splitting them off breaks shaping.
  int8_t type = u_charType(c);
  if (type == U_NON_SPACING_MARK || type == U_ENCLOSING_MARK || type == U_COMBINING_SPACING_MARK)
    return true;
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(c, &status) == USCRIPT_INHERITED || c == 0x200C || c == 0x200D;
}

bool IsNeutral(UChar32 c) {
  UErrorCode status = U_ZERO_ERROR;
  return uscript_getScript(c, &status) == USCRIPT_COMMON;
}

}  // namespace

std::optional<FontFace> FindFont(std::string_view family, bool bold) {
  auto match = MatchFont(family, bold);
  if (!match) return std::nullopt;
  FcCharSetDestroy(match->charset);
  return std::move(match->face);
}

// The order of the tests matters for Chinese: "zh_Hant_HK" contains both "Hant" and "HK" and has
// to give the Hong Kong variant, so the region is tested first. "zh_TW" gives TC and plain "zh"
// gives SC. The tests are case-sensitive.
std::string FontChain::CjkFamily(std::string_view language) {
  auto starts = [&](std::string_view prefix) {
    return language.substr(0, prefix.size()) == prefix;
  };
  auto has = [&](std::string_view part) { return language.find(part) != std::string_view::npos; };
  if (starts("ko")) return "Noto Sans CJK KR";
  if (starts("zh")) {
    if (has("HK") || has("MO")) return "Noto Sans CJK HK";
    if (has("Hant") || has("TW")) return "Noto Sans CJK TC";
    return "Noto Sans CJK SC";
  }
  return "Noto Sans CJK JP";
}

FontChain FontChain::Default(bool bold, std::string_view cjk_language) {
  return FromFamilies({kUiFamily, CjkFamily(cjk_language), kDevanagariFamily}, bold);
}

FontChain FontChain::FromFamilies(const std::vector<std::string>& families, bool bold) {
  FontChain chain;
  for (const auto& family : families) {
    auto match = MatchFont(family, bold);
    if (!match) {
      log::Warn("font \"", family, "\" is not installed; left out of the font chain, so text ",
                "only it covers shows as boxes");
      continue;
    }
    // Takes over the charset at once, so that skipping a repeated face below releases it too.
    auto coverage = std::make_shared<const Coverage>(match->charset);
    bool repeated = false;
    for (const auto& face : chain.faces_)
      repeated = repeated || (face.file == match->face.file && face.index == match->face.index);
    // Two families can resolve to the same face of the same file; a second entry could never be
    // chosen, because FaceFor stops at the first.
    if (repeated) continue;
    log::Debug("font \"", family, "\": ", match->face.file, " face ", match->face.index);
    chain.faces_.push_back(std::move(match->face));
    chain.coverage_.push_back(std::move(coverage));
  }
  if (chain.faces_.empty()) log::Warn("no fonts found; text cannot be drawn");
  return chain;
}

int FontChain::FaceFor(char32_t code_point) const {
  for (size_t i = 0; i < coverage_.size(); ++i)
    if (FcCharSetHasChar(coverage_[i]->set, code_point)) return static_cast<int>(i);
  return -1;
}

// Walks the text once, either extending the last run or starting a new one. If only face 1 has
// Hangul, two Hangul syllables with a space between them give the single run 0..7 (3 + 1 + 3
// bytes): the space is neutral and stays when face 1 has it, even if face 0 has it too. Neutral
// characters at the start, or after a run with face -1, are looked up in the chain like others.
std::vector<FontRun> FontChain::Runs(std::string_view utf8) const {
  std::vector<FontRun> runs;
  const auto* s = reinterpret_cast<const uint8_t*>(utf8.data());
  // U8_NEXT counts in int32_t; a text that long is cut rather than misread.
  auto length = static_cast<int32_t>(std::min<size_t>(utf8.size(), INT32_MAX));
  int32_t i = 0;
  while (i < length) {
    int32_t start = i;
    UChar32 c;
    // Advances i by at least one byte even on ill-formed input, where c becomes negative, so the
    // loop always ends.
    U8_NEXT(s, i, length, c);
    if (c < 0) c = 0xFFFD;
    if (!runs.empty()) {
      FontRun& last = runs.back();
      bool keep = IsSticky(c) || (IsNeutral(c) && last.face >= 0 &&
                                  FcCharSetHasChar(coverage_[static_cast<size_t>(last.face)]->set,
                                                   static_cast<FcChar32>(c)));
      if (keep) {
        last.end = static_cast<size_t>(i);
        continue;
      }
    }
    int face = FaceFor(static_cast<char32_t>(c));
    // Joining equal faces means that neighbouring runs always differ in face, and text no font
    // covers gathers in runs with face -1.
    if (!runs.empty() && runs.back().face == face) {
      runs.back().end = static_cast<size_t>(i);
    } else {
      runs.push_back({static_cast<size_t>(start), static_cast<size_t>(i), face});
    }
  }
  return runs;
}

}  // namespace engine
