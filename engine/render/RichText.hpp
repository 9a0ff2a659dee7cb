#pragma once
// Rich text markup: <b>, <i>, <color=#rrggbb>, <color=#rrggbbaa> (or a colour name) and
// <size=n>, each closed by its </tag>. A tag that is not one of these, or is malformed, is
// shown as it is written; a tag left open runs to the end of the text.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/Math.hpp"

namespace engine {

struct TextSpan {
  std::string text;
  bool bold = false;
  bool italic = false;
  std::optional<Color> color;  // nothing: the text's own colour
  std::optional<float> size;   // nothing: the text's own size
  friend bool operator==(const TextSpan&, const TextSpan&) = default;
};

// Splits marked-up text into runs of one look. Neighbouring runs always differ in look.
std::vector<TextSpan> ParseRichText(std::string_view markup);

// "#rgb", "#rrggbb", "#rrggbbaa" or one of a few colour names; nullopt otherwise.
std::optional<Color> ParseColor(std::string_view text);

// The text without its markup, as ParseRichText reads it.
std::string StripRichText(std::string_view markup);

}  // namespace engine
