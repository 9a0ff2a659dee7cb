/*
 * Turns styled text into cached SDL textures. Render looks a text up by a key built from style,
 * scale and box; on a miss Layout splits the text into pieces of one look and font, finds break
 * positions and has LayoutAt fill lines, possibly at several sizes, then shortens and aligns them.
 * Compose draws the runs into one surface, which becomes the texture. Fonts come through Chain and
 * Font, which keep their own caches. A change of CJK language is noticed in Chain, so Render calls
 * that before it searches its cache.
 */
#include "engine/render/TextRenderer.hpp"

#include <SDL.h>
#include <SDL_ttf.h>
#include <unicode/ubrk.h>
#include <unicode/uscript.h>
#include <unicode/utext.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "engine/Log.hpp"
#include "engine/render/RichText.hpp"
#include "engine/render/Utf8.hpp"

namespace engine {

namespace {

// Raised by SetCjkLanguage and compared in Chain. It is shared by all renderers, and each one
// drops its outdated chains and textures the next time it asks for a chain.
int g_chain_generation = 0;
std::string& CjkLanguage() {
  static std::string language = "ja";
  return language;
}

constexpr size_t kMaxTextures = 256;
constexpr size_t kMaxTextureBytes = size_t{48} << 20;
constexpr size_t kMaxFonts = 48;
constexpr int kMaxTextureSide = 8192;
// As a width limit this makes each "wider than" test fail, so no separate flag is needed.
constexpr float kNoLimit = std::numeric_limits<float>::infinity();
// Break iterators are pointed here after use, so that they do not keep referring to a text that is
// gone.
const UChar kNoText[1] = {0};

// Line breaks become "\n", tabs a space; other control characters are dropped.
std::string Normalize(std::string_view text) {
  std::string clean = utf8::Sanitize(text);
  std::string out;
  out.reserve(clean.size());
  for (size_t i = 0; i < clean.size(); ++i) {
    char c = clean[i];
    if (c == '\r') {
      out += '\n';
      if (i + 1 < clean.size() && clean[i + 1] == '\n') ++i;
    } else if (c == '\t') {
      out += ' ';
    } else if (static_cast<unsigned char>(c) < 0x20 && c != '\n') {
      continue;
    } else {
      out += c;
    }
  }
  return out;
}

bool IsSpace(char c) { return c == ' '; }

std::string TrimRight(std::string_view s) {
  size_t n = s.size();
  while (n > 0 && IsSpace(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

// Composites src over dst (both straight-alpha ARGB8888) at (x, y).
void BlendOver(SDL_Surface* dst, SDL_Surface* src, int x, int y) {
  for (int sy = 0; sy < src->h; ++sy) {
    int dy = y + sy;
    if (dy < 0 || dy >= dst->h) continue;
    auto* srow = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(src->pixels) + sy * src->pitch);
    auto* drow = reinterpret_cast<Uint32*>(static_cast<Uint8*>(dst->pixels) + dy * dst->pitch);
    for (int sx = 0; sx < src->w; ++sx) {
      int dx = x + sx;
      if (dx < 0 || dx >= dst->w) continue;
      Uint32 s = srow[sx];
      Uint32 sa = s >> 24;
      if (sa == 0) continue;
      Uint32 d = drow[dx];
      Uint32 da = d >> 24;
      if (sa == 255 || da == 0) {
        drow[dx] = s;
        continue;
      }
      // rest is the part of dst that still shows. Source alpha 128 over an opaque pixel gives rest
      // = 127 and oa = 255, so white over black becomes 128. oa cannot be zero, as sa is at least
      // 1 here.
      Uint32 rest = da * (255 - sa) / 255;
      Uint32 oa = sa + rest;
      auto mix = [&](int shift) {
        Uint32 sc = (s >> shift) & 0xFF, dc = (d >> shift) & 0xFF;
        return ((sc * sa + dc * rest) / oa) << shift;
      };
      drow[dx] = (oa << 24) | mix(16) | mix(8) | mix(0);
    }
  }
}

}  // namespace

// A stretch of the flat text in one look and one font.
struct TextRenderer::Piece {
  // Byte offsets into the normalized text, end exclusive.
  size_t begin = 0, end = 0;
  int face = 0;
  float size = 0;  // style units
  bool bold = false, italic = false;
  Color color;
};

// A failure here leaves a usable object: without SDL_ttf, Font returns null and nothing is drawn;
// without line rules, Layout breaks at spaces; without character rules, an overlong word stays in
// one piece.
TextRenderer::TextRenderer(SDL_Renderer* renderer) : renderer_(renderer) {
  if (TTF_Init() == 0) ttf_ready_ = true;
  else log::Error("cannot start the font renderer: ", TTF_GetError());
  UErrorCode status = U_ZERO_ERROR;
  line_breaks_ = ubrk_open(UBRK_LINE, "", nullptr, 0, &status);
  if (U_FAILURE(status)) line_breaks_ = nullptr;
  status = U_ZERO_ERROR;
  characters_ = ubrk_open(UBRK_CHARACTER, "", nullptr, 0, &status);
  if (U_FAILURE(status)) characters_ = nullptr;
  if (!line_breaks_ || !characters_) log::Warn("ICU break rules unavailable; lines break at spaces only");
}

// Fonts have to be closed before TTF_Quit, and the SDL renderer must still be alive for the
// textures.
TextRenderer::~TextRenderer() {
  ClearCache();
  for (auto& [key, entry] : fonts_) TTF_CloseFont(entry.font);
  fonts_.clear();
  if (line_breaks_) ubrk_close(line_breaks_);
  if (characters_) ubrk_close(characters_);
  if (ttf_ready_) TTF_Quit();
}

void TextRenderer::SetCjkLanguage(std::string_view language) {
  if (CjkLanguage() == language) return;
  CjkLanguage() = std::string(language);
  ++g_chain_generation;
}

// Pointers handed out by Render dangle after this. The list and the index go together, because
// index_ holds iterators into lru_. Open fonts are kept.
void TextRenderer::ClearCache() {
  for (auto& c : lru_)
    if (c.drawn.texture) SDL_DestroyTexture(c.drawn.texture);
  lru_.clear();
  index_.clear();
  cached_bytes_ = 0;
}

// Chains are built on first use, one for regular and one for bold. The returned reference holds
// until the language changes.
const FontChain& TextRenderer::Chain(bool bold) {
  if (chain_generation_ != g_chain_generation) {
    chain_generation_ = g_chain_generation;
    chains_[0].reset();
    chains_[1].reset();
    ClearCache();
  }
  auto& chain = chains_[bold ? 1 : 0];
  if (!chain) chain = std::make_unique<FontChain>(FontChain::Default(bold, CjkLanguage()));
  return *chain;
}

// Returns an open font owned by fonts_, or null. A later call may close it to make room, so
// callers fetch the font again for each run instead of storing it. The key includes the pixel size
// and style, so those can be set once at opening. A face out of range becomes face 0.
TTF_Font* TextRenderer::Font(int face, int pixels, bool bold, bool italic) {
  if (!ttf_ready_) return nullptr;
  const FontChain& chain = Chain(bold);
  if (chain.empty()) return nullptr;
  if (face < 0 || face >= static_cast<int>(chain.Faces().size())) face = 0;
  const FontFace& f = chain.Faces()[static_cast<size_t>(face)];
  // Bold is imitated only where the chain's face is not bold itself; otherwise it would be
  // thickened twice.
  bool synthetic_bold = bold && !f.bold;
  std::string key = f.file.string() + "#" + std::to_string(f.index) + "@" + std::to_string(pixels) +
                    (synthetic_bold ? "B" : "") + (italic ? "I" : "");
  ++font_uses_;
  if (auto it = fonts_.find(key); it != fonts_.end()) {
    it->second.last_use = font_uses_;
    return it->second.font;
  }
  TTF_Font* font = TTF_OpenFontIndex(f.file.c_str(), pixels, f.index);
  if (!font) {
    log::Warn("cannot open the font ", f.file.string(), ": ", TTF_GetError());
    // Falls back to the first face. That call cannot recurse again, because face is then 0.
    if (face != 0) return Font(0, pixels, bold, italic);
    return nullptr;
  }
  TTF_SetFontStyle(font, (synthetic_bold ? TTF_STYLE_BOLD : 0) | (italic ? TTF_STYLE_ITALIC : 0));
  TTF_SetFontHinting(font, TTF_HINTING_LIGHT);
  TTF_SetFontDirection(font, TTF_DIRECTION_LTR);
  if (fonts_.size() >= kMaxFonts) {
    auto oldest = std::min_element(fonts_.begin(), fonts_.end(), [](const auto& a, const auto& b) {
      return a.second.last_use < b.second.last_use;
    });
    TTF_CloseFont(oldest->second.font);
    fonts_.erase(oldest);
  }
  fonts_[key] = {font, font_uses_};
  return font;
}

// The first character with a script of its own decides. In a run of digits followed by Devanagari
// the digits are common to all scripts, so the result is "Deva". This is set before each
// measurement and drawing, since a cached font still carries the script of its previous text.
void TextRenderer::PrepareScript(TTF_Font* font, std::string_view text) {
  // HarfBuzz shapes Devanagari conjuncts and CJK forms by the script it is told.
  const char* script = "Zyyy";
  for (size_t i = 0; i < text.size();) {
    char32_t c = utf8::Next(text, i);
    UErrorCode status = U_ZERO_ERROR;
    UScriptCode code = uscript_getScript(static_cast<UChar32>(c), &status);
    if (U_SUCCESS(status) && code != USCRIPT_COMMON && code != USCRIPT_INHERITED) {
      if (const char* name = uscript_getShortName(code)) script = name;
      break;
    }
  }
  TTF_SetFontScriptName(font, script);
}

float TextRenderer::MeasureText(std::string_view text, int face, int pixels, bool bold, bool italic) {
  if (text.empty()) return 0;
  TTF_Font* font = Font(face, pixels, bold, italic);
  if (!font) return 0;
  PrepareScript(font, text);
  // SDL_ttf needs a terminated string, which a string_view does not promise.
  std::string s(text);
  int w = 0, h = 0;
  if (TTF_SizeUTF8(font, s.c_str(), &w, &h) != 0) return 0;
  return static_cast<float>(w);
}

float TextRenderer::Measure(const TextRun& run) {
  return MeasureText(run.text, run.face, run.pixels, run.bold, run.italic);
}

// Uses face 0 whatever faces a line contains, so fallback fonts do not change the line height.
// SDL_ttf reports the descent as negative, hence the sign. Without a font, 20 pixels give 16, 4
// and 24.
TextRenderer::Metrics TextRenderer::LineMetrics(int pixels, bool bold) {
  Metrics m;
  if (TTF_Font* font = Font(0, pixels, bold, false)) {
    m.ascent = static_cast<float>(TTF_FontAscent(font));
    m.descent = static_cast<float>(-TTF_FontDescent(font));
    m.line_skip = static_cast<float>(TTF_FontLineSkip(font));
  } else {
    m.ascent = pixels * 0.8f;
    m.descent = pixels * 0.2f;
    m.line_skip = pixels * 1.2f;
  }
  return m;
}

// Works in pixels; a box side of 0 means no limit on that side. Text that is empty after
// normalizing, or a scale that is not positive and finite, gives an empty layout.
TextLayout TextRenderer::Layout(std::string_view text, const TextStyle& style,
                                float pixels_per_unit, float box_w, float box_h) {
  TextLayout empty;
  if (text.empty() || !(pixels_per_unit > 0) || !std::isfinite(pixels_per_unit)) return empty;

  // The flat text and its pieces of one look and one font.
  std::vector<TextSpan> spans;
  if (style.rich) spans = ParseRichText(text);
  else spans.emplace_back().text = std::string(text);
  std::string all;
  std::vector<Piece> pieces;
  for (const auto& span : spans) {
    std::string t = Normalize(span.text);
    if (t.empty()) continue;
    bool bold = style.bold || span.bold;
    const FontChain& chain = Chain(bold);
    if (chain.empty()) return empty;
    // The style's own alpha is replaced by 255 because it is applied when the texture is drawn. A
    // colour from markup keeps its alpha.
    Color color = span.color.value_or(Color{style.color.r, style.color.g, style.color.b, 255});
    float size = span.size.value_or(style.size);
    size_t offset = all.size();
    all += t;
    for (const FontRun& run : chain.Runs(t)) {
      Piece p;
      p.begin = offset + run.begin;
      p.end = offset + run.end;
      p.face = std::max(run.face, 0);
      p.size = size;
      p.bold = bold;
      p.italic = style.italic || span.italic;
      p.color = color;
      pieces.push_back(p);
    }
  }
  if (all.empty()) return empty;

  // Break opportunities (byte offsets, hard for line breaks), ending with the text's end.
  std::vector<std::pair<size_t, bool>> breaks;
  if (line_breaks_) {
    UErrorCode status = U_ZERO_ERROR;
    UText* ut = utext_openUTF8(nullptr, all.data(), static_cast<int64_t>(all.size()), &status);
    if (U_SUCCESS(status)) {
      ubrk_setUText(line_breaks_, ut, &status);
      if (U_SUCCESS(status)) {
        for (int32_t pos = ubrk_next(line_breaks_); pos != UBRK_DONE; pos = ubrk_next(line_breaks_)) {
          bool hard = ubrk_getRuleStatus(line_breaks_) >= UBRK_LINE_HARD;
          breaks.emplace_back(static_cast<size_t>(pos), hard);
        }
      }
      // Detach the iterator before the text goes away.
      UErrorCode reset = U_ZERO_ERROR;
      ubrk_setText(line_breaks_, kNoText, 0, &reset);
    }
    utext_close(ut);
  }
  if (breaks.empty()) {
    for (size_t i = 0; i < all.size(); ++i)
      if (all[i] == ' ' || all[i] == '\n') breaks.emplace_back(i + 1, all[i] == '\n');
  }
  // LayoutAt places the text between one break and the next, so without a break at the end the
  // last words would be lost.
  if (breaks.empty() || breaks.back().first != all.size()) breaks.emplace_back(all.size(), false);
  for (auto& b : breaks)  // a line break inside the text is hard whatever the rules said
    if (b.first > 0 && all[b.first - 1] == '\n') b.second = true;
  if (!style.wrap) {
    std::vector<std::pair<size_t, bool>> hard;
    for (auto& b : breaks)
      if (b.second || b.first == all.size()) hard.push_back(b);
    breaks = std::move(hard);
  }

  box_w = std::max(0.f, box_w);
  box_h = std::max(0.f, box_h);
  float wrap_w = style.wrap && box_w > 0 ? box_w : kNoLimit;
  auto fits = [&](const TextLayout& l) {
    return (box_h <= 0 || l.height <= box_h + 0.5f) && (box_w <= 0 || l.width <= box_w + 0.5f);
  };

  TextLayout layout = LayoutAt(pieces, all, breaks, style, pixels_per_unit, 1, wrap_w);
  if (style.best_fit && !fits(layout) && style.size > 0) {
    // Searches for the largest factor that fits. With size 40 and min_size 10, lo is 0.25 and the
    // first trial is 0.625, or size 25; seven halvings narrow the range to about 0.006. layout
    // holds the last trial that fitted, or the smallest one if even that is too big.
    float lo = std::clamp(style.min_size / style.size, 0.01f, 1.f), hi = 1;
    TextLayout smallest = LayoutAt(pieces, all, breaks, style, pixels_per_unit, lo, wrap_w);
    layout = std::move(smallest);
    if (fits(layout)) {
      for (int step = 0; step < 7 && hi - lo > 0.01f; ++step) {
        float mid = (lo + hi) / 2;
        TextLayout trial = LayoutAt(pieces, all, breaks, style, pixels_per_unit, mid, wrap_w);
        if (fits(trial)) {
          lo = mid;
          layout = std::move(trial);
        } else {
          hi = mid;
        }
      }
    }
  }

  if (style.ellipsis) {
    if (box_h > 0 && layout.height > box_h + 0.5f && layout.lines.size() > 1) {
      // The first line stays even if it is too tall by itself; further lines stay while their
      // bottom edge is inside the box.
      size_t keep = 1;
      while (keep < layout.lines.size() &&
             layout.lines[keep].top + layout.lines[keep].height <= box_h + 0.5f)
        ++keep;
      layout.lines.resize(keep);
      layout.cut = true;
      Ellipsize(layout.lines.back(), box_w > 0 ? box_w : kNoLimit);
    }
    if (box_w > 0)
      for (auto& line : layout.lines)
        if (line.width > box_w + 0.5f) {
          Ellipsize(line, box_w);
          layout.cut = true;
        }
  }

  // The block and its alignment in the box.
  layout.width = 0;
  layout.height = 0;
  for (auto& line : layout.lines) {
    layout.width = std::max(layout.width, line.width);
    layout.height = line.top + line.height;
  }
  // Without a box width, lines are aligned within the widest one: widths 100 and 60 centred give x
  // = 0 and 20. In a box that is too narrow, x can be negative.
  float ref_w = box_w > 0 ? box_w : layout.width;
  float left = kNoLimit;
  for (auto& line : layout.lines) {
    switch (style.h_align) {
      case HAlign::Left: line.x = 0; break;
      case HAlign::Center: line.x = (ref_w - line.width) / 2; break;
      case HAlign::Right: line.x = ref_w - line.width; break;
    }
    left = std::min(left, line.x);
  }
  layout.x = layout.lines.empty() ? 0 : left;
  float ref_h = box_h > 0 ? box_h : layout.height;
  switch (style.v_align) {
    case VAlign::Top: layout.y = 0; break;
    case VAlign::Middle: layout.y = (ref_h - layout.height) / 2; break;
    case VAlign::Bottom: layout.y = ref_h - layout.height; break;
  }
  return layout;
}

// Fills lines greedily: each stretch between two breaks goes on the current line if it fits, else
// on a new one. fit scales all font sizes together, and line positions start at 0, leaving
// alignment to Layout.
TextLayout TextRenderer::LayoutAt(const std::vector<Piece>& pieces, const std::string& all,
                                  const std::vector<std::pair<size_t, bool>>& breaks,
                                  const TextStyle& style, float pixels_per_unit, float fit,
                                  float wrap_w) {
  auto pixels = [&](float size) {
    return std::clamp(static_cast<int>(std::lround(size * pixels_per_unit * fit)), 1, 2048);
  };
  struct Slice {
    const Piece* piece;
    size_t begin, end;
  };
  auto measure = [&](const Slice& s, size_t end) {
    return MeasureText(std::string_view(all).substr(s.begin, end - s.begin), s.piece->face,
                       pixels(s.piece->size), s.piece->bold, s.piece->italic);
  };

  TextLayout layout;
  std::vector<Slice> line;
  float line_w = 0;
  bool produced_any = false;

  // Closes the current line. Neighbouring slices of the same look are merged and measured as one
  // run, so shaping works across words; the width may therefore differ from the sum in line_w.
  // Without force an empty line is ignored.
  auto finish = [&](bool force) {
    if (line.empty() && !force) return;
    TextLine out;
    int max_px = 0;
    for (const Slice& s : line) {
      int px = pixels(s.piece->size);
      max_px = std::max(max_px, px);
      const Piece& p = *s.piece;
      std::string_view text = std::string_view(all).substr(s.begin, s.end - s.begin);
      if (!out.runs.empty()) {
        TextRun& last = out.runs.back();
        if (last.face == p.face && last.pixels == px && last.bold == p.bold &&
            last.italic == p.italic && last.color == p.color) {
          last.text += text;
          continue;
        }
      }
      TextRun run;
      run.text = std::string(text);
      run.face = p.face;
      run.pixels = px;
      run.bold = p.bold;
      run.italic = p.italic;
      run.color = p.color;
      out.runs.push_back(std::move(run));
    }
    // Spaces at the end of a line take no room.
    while (!out.runs.empty()) {
      out.runs.back().text = TrimRight(out.runs.back().text);
      if (!out.runs.back().text.empty()) break;
      out.runs.pop_back();
    }
    float x = 0;
    for (auto& run : out.runs) {
      run.x = x;
      run.width = Measure(run);
      x += run.width;
    }
    out.width = x;
    // A blank line has no slices to take a size from.
    if (max_px == 0) max_px = pixels(style.size);
    Metrics m = LineMetrics(max_px, style.bold);
    out.top = layout.lines.empty() ? 0 : layout.lines.back().top + layout.lines.back().height;
    out.height = m.line_skip * std::max(0.1f, style.line_spacing);
    // Centres the glyph height in the line: ascent 16, descent 4 and height 30 put the baseline 5
    // + 16 = 21 below the top.
    out.baseline = out.top + (out.height - (m.ascent + m.descent)) / 2 + m.ascent;
    layout.lines.push_back(std::move(out));
    line.clear();
    line_w = 0;
    produced_any = true;
  };

  // Slices of [a, b) by piece.
  auto slices_of = [&](size_t a, size_t b) {
    std::vector<Slice> out;
    for (const Piece& p : pieces) {
      size_t s = std::max(a, p.begin), e = std::min(b, p.end);
      if (s < e) out.push_back({&p, s, e});
    }
    return out;
  };

  size_t start = 0;
  for (const auto& [pos, hard] : breaks) {
    size_t end = pos;
    if (hard && end > start && all[end - 1] == '\n') --end;  // the break itself is not drawn
    auto slices = slices_of(start, end);
    // trimmed leaves out the spaces at the end and decides whether the stretch fits; full is what
    // the line grows by. With 80 used of 100, a word of 20 plus a space of 5 still fits, and
    // line_w becomes 105.
    float full = 0, trimmed = 0;
    for (size_t i = 0; i < slices.size(); ++i) {
      float w = measure(slices[i], slices[i].end);
      if (i + 1 == slices.size()) {
        size_t e = slices[i].end;
        while (e > slices[i].begin && IsSpace(all[e - 1])) --e;
        trimmed = full + (e == slices[i].end ? w : measure(slices[i], e));
      }
      full += w;
    }
    if (!line.empty() && line_w + trimmed > wrap_w) finish(false);
    if (line.empty() && trimmed > wrap_w && characters_) {
      // A word longer than the line: break it between characters.
      for (const Slice& s : slices) {
        UErrorCode status = U_ZERO_ERROR;
        UText* ut = utext_openUTF8(nullptr, all.data() + s.begin, static_cast<int64_t>(s.end - s.begin), &status);
        ubrk_setUText(characters_, ut, &status);
        size_t from = 0;
        for (int32_t p = ubrk_next(characters_); p != UBRK_DONE && U_SUCCESS(status);
             p = ubrk_next(characters_)) {
          Slice cluster{s.piece, s.begin + from, s.begin + static_cast<size_t>(p)};
          float w = measure(cluster, cluster.end);
          // A space does not start a new line; it stays at the end of the full one, where finish
          // trims it.
          if (!line.empty() && line_w + w > wrap_w && !IsSpace(all[cluster.begin])) finish(false);
          // Extending the last slice keeps the word in one run instead of one run per character.
          if (!line.empty() && line.back().piece == cluster.piece && line.back().end == cluster.begin)
            line.back().end = cluster.end;
          else
            line.push_back(cluster);
          line_w += w;
          from = static_cast<size_t>(p);
        }
        UErrorCode reset = U_ZERO_ERROR;
        ubrk_setText(characters_, kNoText, 0, &reset);
        utext_close(ut);
      }
    } else {
      for (const Slice& s : slices) line.push_back(s);
      line_w += full;
    }
    // A break at the very end opens no further line: "a\n" gives one line, while "a\n\nb" gives
    // three, the middle one blank.
    if (hard && pos < all.size()) finish(true);
    start = pos;
  }
  // Forced only if there is no line yet, so a text always gets at least one.
  finish(!produced_any);
  for (const auto& l : layout.lines) {
    layout.width = std::max(layout.width, l.width);
    layout.height = l.top + l.height;
  }
  layout.fit = fit;
  return layout;
}

// Shortens the line until the ellipsis fits in box_w, then appends it. A line without runs stays
// as it is. tail refers to a run that may be removed below, so it must not be used after that;
// last is taken afresh.
void TextRenderer::Ellipsize(TextLine& line, float box_w) {
  static constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
  if (line.runs.empty()) return;
  TextRun& tail = line.runs.back();
  int face = Chain(tail.bold).FaceFor(0x2026);
  if (face < 0) face = 0;
  float ell_w = MeasureText(kEllipsis, face, tail.pixels, tail.bold, tail.italic);
  // Drop whole runs that start beyond the room, then shorten the last one.
  while (line.runs.size() > 1 && line.runs.back().x + ell_w >= box_w) line.runs.pop_back();
  TextRun& last = line.runs.back();
  float room = box_w - last.x - ell_w;
  if (last.width > room) {
    // The longest prefix of whole code points that fits, by bisection.
    size_t lo = 0, hi = utf8::Count(last.text);
    while (lo < hi) {
      // Rounding up is needed for the loop to end: with lo = 3 and hi = 4, rounding down would
      // give 3 again and again.
      size_t mid = (lo + hi + 1) / 2;
      auto prefix = utf8::Prefix(last.text, mid);
      if (MeasureText(prefix, last.face, last.pixels, last.bold, last.italic) <= room) lo = mid;
      else hi = mid - 1;
    }
    last.text = TrimRight(utf8::Prefix(last.text, lo));
  } else {
    last.text = TrimRight(last.text);
  }
  // If the run's font has the ellipsis it joins the run and is shaped with it; otherwise it
  // becomes a run of its own in the same size and colour.
  if (face == last.face) {
    last.text += kEllipsis;
    last.width = Measure(last);
  } else {
    last.width = Measure(last);
    TextRun ell = last;
    ell.text = std::string(kEllipsis);
    ell.face = face;
    ell.x = last.x + last.width;
    ell.width = ell_w;
    // May move the runs in memory, so last is not used after this.
    line.runs.push_back(std::move(ell));
  }
  line.width = line.runs.back().x + line.runs.back().width;
}

// Draws all runs first to learn their common bounds, then blends them into one surface just large
// enough. The caller frees the result. Null with both offsets untouched means there was nothing to
// draw.
SDL_Surface* TextRenderer::Compose(const TextLayout& layout, float& out_x, float& out_y) {
  struct Part {
    SDL_Surface* surface;
    int x, y;
  };
  std::vector<Part> parts;
  int x0 = std::numeric_limits<int>::max(), y0 = x0, x1 = std::numeric_limits<int>::min(), y1 = x1;
  for (const auto& line : layout.lines) {
    for (const auto& run : line.runs) {
      if (run.text.empty()) continue;
      TTF_Font* font = Font(run.face, run.pixels, run.bold, run.italic);
      if (!font) continue;
      PrepareScript(font, run.text);
      SDL_Color fg{run.color.r, run.color.g, run.color.b, run.color.a};
      SDL_Surface* s = TTF_RenderUTF8_Blended(font, run.text.c_str(), fg);
      if (!s) continue;
      if (s->format->format != SDL_PIXELFORMAT_ARGB8888) {
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ARGB8888, 0);
        SDL_FreeSurface(s);
        if (!c) continue;
        s = c;
      }
      // Whole pixels keep the glyphs as sharp as FreeType drew them.
      int x = static_cast<int>(std::lround(line.x + run.x));
      // A rendered run's top lies one ascent above its baseline, so runs in different fonts line
      // up.
      int y = static_cast<int>(std::lround(line.baseline)) - TTF_FontAscent(font);
      parts.push_back({s, x, y});
      x0 = std::min(x0, x);
      y0 = std::min(y0, y);
      x1 = std::max(x1, x + s->w);
      y1 = std::max(y1, y + s->h);
    }
  }
  if (parts.empty()) return nullptr;
  // Parts beyond this limit are cropped by BlendOver.
  int w = std::min(x1 - x0, kMaxTextureSide), h = std::min(y1 - y0, kMaxTextureSide);
  SDL_Surface* out = w > 0 && h > 0 ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_ARGB8888) : nullptr;
  if (out) {
    SDL_FillRect(out, nullptr, 0);
    for (const Part& p : parts) BlendOver(out, p.surface, p.x - x0, p.y - y0);
  }
  for (const Part& p : parts) SDL_FreeSurface(p.surface);
  out_x = static_cast<float>(x0);
  out_y = static_cast<float>(y0) + std::round(layout.y);
  return out;
}

// The result belongs to the cache and is valid until a later call evicts it or the cache is
// cleared, so use it at once. Null means there is nothing to draw.
const TextRenderer::Drawn* TextRenderer::Render(std::string_view text, const TextStyle& style,
                                                float pixels_per_unit, float box_w, float box_h) {
  if (text.empty() || !renderer_) return nullptr;
  // Whole pixels keep tiny changes of the box from making new cache entries.
  box_w = std::round(std::max(0.f, box_w));
  box_h = std::round(std::max(0.f, box_h));
  char head[160];
  std::snprintf(head, sizeof head, "%.3f|%02x%02x%02x|%d%d%d%d%d%d|%d%d|%.2f|%.2f|%.3f|%.0fx%.0f|",
                style.size, style.color.r, style.color.g, style.color.b, style.bold, style.italic,
                style.wrap, style.rich, style.best_fit, style.ellipsis,
                static_cast<int>(style.h_align), static_cast<int>(style.v_align), style.min_size,
                style.line_spacing, pixels_per_unit, box_w, box_h);
  std::string key = head;
  key.append(text);
  Chain(false);  // a changed chain empties the cache first
  if (auto it = index_.find(key); it != index_.end()) {
    // splice moves the list node itself, so the iterators in index_ stay valid.
    lru_.splice(lru_.begin(), lru_, it->second);
    // Texts without a texture, such as spaces alone, are cached too and not laid out again.
    return it->second->drawn.texture ? &it->second->drawn : nullptr;
  }

  Cached entry;
  entry.key = key;
  TextLayout layout = Layout(text, style, pixels_per_unit, box_w, box_h);
  float x = 0, y = 0;
  if (SDL_Surface* surface = Compose(layout, x, y)) {
    SDL_Texture* texture = SDL_CreateTextureFromSurface(renderer_, surface);
    if (texture) {
      SDL_SetTextureBlendMode(texture, SDL_BLENDMODE_BLEND);
      entry.drawn = {texture, surface->w, surface->h, x, y};
      entry.bytes = static_cast<size_t>(surface->w) * static_cast<size_t>(surface->h) * 4;
    } else {
      log::Warn("cannot make a text texture: ", SDL_GetError());
    }
    SDL_FreeSurface(surface);
  }
  cached_bytes_ += entry.bytes;
  lru_.push_front(std::move(entry));
  index_[key] = lru_.begin();
  // The entry just added is at the front and survives even if it exceeds the byte limit alone,
  // since its address is returned below.
  while (lru_.size() > 1 && (lru_.size() > kMaxTextures || cached_bytes_ > kMaxTextureBytes)) {
    Cached& old = lru_.back();
    if (old.drawn.texture) SDL_DestroyTexture(old.drawn.texture);
    cached_bytes_ -= old.bytes;
    // Needs old.key, so it comes before pop_back destroys the entry.
    index_.erase(old.key);
    lru_.pop_back();
  }
  return lru_.front().drawn.texture ? &lru_.front().drawn : nullptr;
}

}  // namespace engine
