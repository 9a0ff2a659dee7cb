#pragma once
// Font files found with fontconfig: the UI font and the fallbacks for the scripts of the
// catalogue, and the split of a text into runs that one font of the chain can draw, so the
// text renderer shapes each run with its own font.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

struct FontFace {
  std::string family;  // the family asked for
  std::filesystem::path file;
  int index = 0;      // face in a font collection (.ttc), for TTF_OpenFontIndex
  bool bold = false;  // the file is a bold face; else the renderer emboldens
};

struct FontRun {
  size_t begin = 0;  // byte range in the UTF-8 text
  size_t end = 0;
  int face = -1;  // index into FontChain::Faces(); -1 when no font of the chain has the characters
};

class FontChain {
 public:
  static constexpr const char* kUiFamily = "DejaVu Sans";
  static constexpr const char* kDevanagariFamily = "Noto Sans Devanagari";

  // DejaVu Sans, then Noto Sans CJK in the variant for `cjk_language` ("ja", "ko", "zh",
  // "zh_Hant"; Japanese otherwise), then Noto Sans Devanagari. Faces that are not installed are
  // left out with a warning.
  static FontChain Default(bool bold = false, std::string_view cjk_language = "ja");
  static FontChain FromFamilies(const std::vector<std::string>& families, bool bold);
  static std::string CjkFamily(std::string_view language);

  const std::vector<FontFace>& Faces() const { return faces_; }
  bool empty() const { return faces_.empty(); }

  // The first face of the chain that has a glyph for the code point; -1 when none has.
  int FaceFor(char32_t code_point) const;

  // Consecutive runs covering all of the text. Each character goes to the first face that has
  // it; spaces, punctuation, digits and combining marks stay in the run before them when its
  // face has them, so a line of Hindi or Korean words stays one run. Ill-formed UTF-8 bytes
  // are counted as U+FFFD.
  std::vector<FontRun> Runs(std::string_view utf8) const;

 private:
  struct Coverage;
  std::vector<FontFace> faces_;
  std::vector<std::shared_ptr<const Coverage>> coverage_;
};

// The installed face of a family (bold or regular), or nothing when fontconfig has no such
// family; fontconfig's nearest other family does not count.
std::optional<FontFace> FindFont(std::string_view family, bool bold = false);

}  // namespace engine
