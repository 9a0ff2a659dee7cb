/*
 * Splits marked-up text into spans that each have one look. ParseRichText reads left to right,
 * collecting plain characters in a pending string and active tags in a list; whenever a tag
 * changes the list, the pending text is first written out with the look that applied to it. Tags
 * that are unknown, malformed or unmatched are kept as visible text, so bad markup never fails.
 * StripRichText runs the same parser, so it removes exactly the tags that would have taken effect.
 */
#include "engine/render/RichText.hpp"

#include <charconv>
#include <cmath>

namespace engine {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Folds ASCII letters only, so the result does not depend on the locale.
bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// The whole string has to be a number: "12.5" passes, while "12px" and an empty string do not. The
// finite test is needed because from_chars also accepts "inf" and "nan".
std::optional<float> ParseSize(std::string_view s) {
  float value = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), value);
  if (ec != std::errc() || end != s.data() + s.size() || !std::isfinite(value)) return std::nullopt;
  // Beyond these a size is a typing error, not a wish.
  if (value <= 0 || value > 1000) return std::nullopt;
  return value;
}

enum class Tag { Bold, Italic, Color, Size };

// One tag in effect. color has meaning only for Tag::Color and size only for Tag::Size.
struct Open {
  Tag tag;
  Color color;
  float size = 0;
};

}  // namespace

// Accepts a name in any case, or # with 3, 6 or 8 hex digits; other lengths give nothing. "#f80"
// doubles each digit (15 * 17 = 255, 8 * 17 = 136) to give 255, 136, 0, and the last two digits of
// "#11223380" set alpha to 128.
std::optional<Color> ParseColor(std::string_view s) {
  static constexpr struct {
    const char* name;
    Color color;
  } kNames[] = {
      {"black", {0, 0, 0, 255}},        {"white", {255, 255, 255, 255}},
      {"red", {255, 0, 0, 255}},        {"green", {0, 128, 0, 255}},
      {"blue", {0, 0, 255, 255}},       {"yellow", {255, 255, 0, 255}},
      {"orange", {255, 165, 0, 255}},   {"purple", {160, 32, 240, 255}},
      {"grey", {128, 128, 128, 255}},   {"gray", {128, 128, 128, 255}},
      {"lime", {0, 255, 0, 255}},       {"cyan", {0, 255, 255, 255}},
      {"magenta", {255, 0, 255, 255}},
  };
  if (s.empty()) return std::nullopt;
  if (s[0] != '#') {
    for (const auto& n : kNames)
      if (EqualsIgnoreCase(s, n.name)) return n.color;
    return std::nullopt;
  }
  s.remove_prefix(1);
  // All digits are checked first, so the helpers below never compute with the -1 of a bad one.
  for (char c : s)
    if (HexDigit(c) < 0) return std::nullopt;
  auto byte = [&](size_t i) { return static_cast<std::uint8_t>(HexDigit(s[i]) * 16 + HexDigit(s[i + 1])); };
  auto nibble = [&](size_t i) { return static_cast<std::uint8_t>(HexDigit(s[i]) * 17); };
  if (s.size() == 3) return Color{nibble(0), nibble(1), nibble(2), 255};
  if (s.size() == 6) return Color{byte(0), byte(2), byte(4), 255};
  if (s.size() == 8) return Color{byte(0), byte(2), byte(4), byte(6)};
  return std::nullopt;
}

// Tags may overlap without nesting. "a<b>b<i>c</b>d</i>" gives a plain, b bold, c bold italic and
// d italic, because each closing tag removes just its own entry from the list. A tag left open
// applies to the end of the text.
std::vector<TextSpan> ParseRichText(std::string_view markup) {
  std::vector<TextSpan> spans;
  std::vector<Open> open;
  std::string pending;

  // Applies the open tags from outermost to innermost, so a later colour or size overwrites an
  // earlier one.
  auto current = [&] {
    TextSpan look;
    for (const Open& o : open) {
      switch (o.tag) {
        case Tag::Bold: look.bold = true; break;
        case Tag::Italic: look.italic = true; break;
        case Tag::Color: look.color = o.color; break;  // the innermost wins
        case Tag::Size: look.size = o.size; break;
      }
    }
    return look;
  };
  // Must run before open is changed, since it takes the look from there. Text with the same look
  // as the last span is joined to it, so "a<b></b>b" yields the single span "ab".
  auto flush = [&] {
    if (pending.empty()) return;
    TextSpan look = current();
    look.text = std::move(pending);
    pending.clear();
    if (!spans.empty()) {
      TextSpan& last = spans.back();
      if (last.bold == look.bold && last.italic == look.italic && last.color == look.color &&
          last.size == look.size) {
        last.text += look.text;
        return;
      }
    }
    spans.push_back(std::move(look));
  };
  // A closing tag ends the innermost open tag of its kind; without one it is plain text.
  auto close = [&](Tag tag) {
    // Comparing before decrementing lets the unsigned index reach 0 without wrapping round.
    for (size_t i = open.size(); i-- > 0;) {
      if (open[i].tag == tag) {
        flush();
        open.erase(open.begin() + static_cast<std::ptrdiff_t>(i));
        return true;
      }
    }
    return false;
  };

  size_t i = 0;
  while (i < markup.size()) {
    char c = markup[i];
    if (c != '<') {
      pending += c;
      ++i;
      continue;
    }
    size_t end = markup.find('>', i + 1);
    size_t next_open = markup.find('<', i + 1);
    // A '<' with no '>' after it, or with another '<' coming first, is ordinary text. In "1 < 2
    // <b>x</b>" the first one stays visible and the <b> still works.
    if (end == std::string_view::npos || (next_open != std::string_view::npos && next_open < end)) {
      pending += c;
      ++i;
      continue;
    }
    std::string_view body = markup.substr(i + 1, end - i - 1);
    bool handled = false;
    if (EqualsIgnoreCase(body, "b")) {
      flush();
      open.push_back({Tag::Bold, {}, 0});
      handled = true;
    } else if (EqualsIgnoreCase(body, "i")) {
      flush();
      open.push_back({Tag::Italic, {}, 0});
      handled = true;
    } else if (EqualsIgnoreCase(body, "/b")) {
      handled = close(Tag::Bold);
    } else if (EqualsIgnoreCase(body, "/i")) {
      handled = close(Tag::Italic);
    } else if (EqualsIgnoreCase(body, "/color")) {
      handled = close(Tag::Color);
    } else if (EqualsIgnoreCase(body, "/size")) {
      handled = close(Tag::Size);
    } else if (auto eq = body.find('='); eq != std::string_view::npos) {
      std::string_view name = body.substr(0, eq), value = body.substr(eq + 1);
      // The length test keeps a lone quote from being taken as both the opening and the closing
      // one.
      if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
          value.back() == value.front())
        value = value.substr(1, value.size() - 2);
      if (EqualsIgnoreCase(name, "color")) {
        if (auto color = ParseColor(value)) {
          flush();
          open.push_back({Tag::Color, *color, 0});
          handled = true;
        }
      } else if (EqualsIgnoreCase(name, "size")) {
        if (auto size = ParseSize(value)) {
          flush();
          open.push_back({Tag::Size, {}, *size});
          handled = true;
        }
      }
    }
    if (handled) {
      i = end + 1;
    } else {
      // Only the '<' is added; the rest of the rejected tag is then read as ordinary characters,
      // so "<u>" appears as typed.
      pending += c;
      ++i;
    }
  }
  flush();
  return spans;
}

std::string StripRichText(std::string_view markup) {
  std::string out;
  for (const auto& span : ParseRichText(markup)) out += span.text;
  return out;
}

}  // namespace engine
