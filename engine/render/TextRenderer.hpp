#pragma once
// Text set at output-pixel size: fonts of the fallback chain opened with SDL2_ttf (shaped by
// HarfBuzz), lines broken by ICU's line rules (words; characters in CJK), alignment, best fit,
// ellipsis and rich-text runs; finished texts are kept as textures in a bounded cache.
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/render/Canvas.hpp"
#include "engine/render/Fonts.hpp"

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct UBreakIterator;
typedef struct _TTF_Font TTF_Font;

namespace engine {

// One run of a laid-out line: text of one font and colour. Positions are in pixels.
struct TextRun {
  std::string text;
  int face = 0;     // in the font chain
  int pixels = 0;   // font size
  bool bold = false;
  bool italic = false;
  Color color;
  float x = 0;      // from the line's left edge
  float width = 0;
};

struct TextLine {
  std::vector<TextRun> runs;
  float width = 0;
  float top = 0;       // from the block's top
  float height = 0;
  float baseline = 0;  // from the block's top
  float x = 0;         // left edge from the box's left, after alignment
};

struct TextLayout {
  std::vector<TextLine> lines;
  float width = 0, height = 0;  // the block of lines
  float x = 0, y = 0;           // the block's top-left from the box's top-left, after alignment
  float fit = 1;                // the best-fit factor that was used
  bool cut = false;             // lines or characters were left out (ellipsis)
};

class TextRenderer {
 public:
  // Without a renderer the object lays out and measures but draws nothing.
  explicit TextRenderer(SDL_Renderer* renderer = nullptr);
  ~TextRenderer();
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;

  // Lays out in a box of box_w × box_h pixels (box_w 0: no wrapping, box_h 0: no height limit),
  // at `pixels_per_unit` output pixels per style size unit.
  TextLayout Layout(std::string_view text, const TextStyle& style, float pixels_per_unit,
                    float box_w, float box_h);

  // The finished text, from the cache or set now. `x`, `y` place the texture relative to the
  // box's top-left, in pixels. Nullptr for an empty text or when nothing can be drawn.
  struct Drawn {
    SDL_Texture* texture = nullptr;
    int w = 0, h = 0;
    float x = 0, y = 0;
  };
  const Drawn* Render(std::string_view text, const TextStyle& style, float pixels_per_unit,
                      float box_w, float box_h);

  // The language whose CJK glyph forms the fallback chain prefers ("ja", "ko", "zh", "zh_Hant").
  // Renderers rebuild their chains when it changes.
  static void SetCjkLanguage(std::string_view language);

  void ClearCache();
  size_t CachedTextures() const { return lru_.size(); }

 private:
  struct Piece;
  struct Segment;
  const FontChain& Chain(bool bold);
  TTF_Font* Font(int face, int pixels, bool bold, bool italic);
  float Measure(const TextRun& run);
  float MeasureText(std::string_view text, int face, int pixels, bool bold, bool italic);
  void PrepareScript(TTF_Font* font, std::string_view text);
  struct Metrics {
    float ascent = 0, descent = 0, line_skip = 0;
  };
  Metrics LineMetrics(int pixels, bool bold);
  TextLayout LayoutAt(const std::vector<Piece>& pieces, const std::string& all,
                      const std::vector<std::pair<size_t, bool>>& breaks, const TextStyle& style,
                      float pixels_per_unit, float fit, float box_w);
  void Ellipsize(TextLine& line, float box_w);
  SDL_Surface* Compose(const TextLayout& layout, float& x, float& y);

  SDL_Renderer* renderer_;
  bool ttf_ready_ = false;
  int chain_generation_ = -1;
  std::unique_ptr<FontChain> chains_[2];

  struct FontEntry {
    TTF_Font* font = nullptr;
    std::uint64_t last_use = 0;
  };
  std::unordered_map<std::string, FontEntry> fonts_;
  std::uint64_t font_uses_ = 0;

  UBreakIterator* line_breaks_ = nullptr;
  UBreakIterator* characters_ = nullptr;

  struct Cached {
    std::string key;
    Drawn drawn;
    size_t bytes = 0;
  };
  std::list<Cached> lru_;
  std::unordered_map<std::string, std::list<Cached>::iterator> index_;
  size_t cached_bytes_ = 0;
};

}  // namespace engine
