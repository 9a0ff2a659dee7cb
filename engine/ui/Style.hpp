#pragma once
// The widgets' default look: one palette and one set of sizes, in canvas units, chosen for a
// touch screen read at arm's length (800 × 480 reference). Widgets start from these values;
// scenes override single fields where a screen needs its own colours.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "engine/core/Math.hpp"

namespace engine::style {

// Palette: a deep blue-grey night with one clear accent.
inline constexpr Color kBackground = Color::Rgb(0x10141c);
inline constexpr Color kSurface = Color::Rgb(0x1b2130);        // panels
inline constexpr Color kSurfaceRaised = Color::Rgb(0x262e40);  // fields, secondary buttons, rows
inline constexpr Color kSurfaceHigh = Color::Rgb(0x323c53);    // pressed rows, hovered fields
inline constexpr Color kBorder = Color::Rgb(0x3b4660);
inline constexpr Color kAccent = Color::Rgb(0x4f8bff);
inline constexpr Color kAccentPressed = Color::Rgb(0x3a6fd8);
inline constexpr Color kAccentSoft = Color::Rgb(0x4f8bff, 0x40);  // halos, selected rows
inline constexpr Color kText = Color::Rgb(0xf1f4fa);
inline constexpr Color kTextSecondary = Color::Rgb(0xa3adc2);
inline constexpr Color kTextDisabled = Color::Rgb(0x5d6780);
inline constexpr Color kTextOnAccent = Color::Rgb(0xffffff);
inline constexpr Color kTrack = Color::Rgb(0x3a4459);
inline constexpr Color kKnob = Color::Rgb(0xffffff);
inline constexpr Color kShadow = Color::Rgb(0x000000, 0x70);
inline constexpr Color kDanger = Color::Rgb(0xff5d6c);
inline constexpr Color kSuccess = Color::Rgb(0x3ccf8e);

// Shapes.
inline constexpr float kRadiusSmall = 8;
inline constexpr float kRadius = 12;
inline constexpr float kRadiusLarge = 18;
inline constexpr float kShadowBlur = 16;
inline constexpr float kShadowOffset = 4;
inline constexpr float kBorderWidth = 1.5f;

// Sizes: touch targets are at least kControlHeight high.
inline constexpr float kControlHeight = 44;
inline constexpr float kRowHeight = 44;
inline constexpr float kPadding = 12;
inline constexpr float kSpacing = 8;
inline constexpr float kSliderTrack = 6;
inline constexpr float kSliderKnob = 11;  // radius
inline constexpr float kSwitchWidth = 46;
inline constexpr float kSwitchHeight = 26;
inline constexpr float kCheckSize = 24;
inline constexpr float kCaretWidth = 2;

// Type, in canvas units (pixel height of the em at 800 × 480).
inline constexpr float kFontSmall = 14;
inline constexpr float kFontBody = 18;
inline constexpr float kFontLarge = 22;
inline constexpr float kFontTitle = 28;

// States.
inline constexpr float kPressedShade = 0.80f;   // pressed graphics keep this much of their light
inline constexpr float kDisabledAlpha = 0.45f;  // disabled widgets keep this much opacity
inline constexpr double kPressIn = 0.05;        // seconds to show a press
inline constexpr double kPressOut = 0.16;       // seconds to let it go

inline Color WithAlpha(Color c, float alpha) {
  c.a = static_cast<std::uint8_t>(std::lround(std::clamp(alpha, 0.f, 1.f) * c.a));
  return c;
}
inline Color Shade(Color c, float k) {
  auto f = [&](std::uint8_t v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v * k, 0.f, 255.f))); };
  return {f(c.r), f(c.g), f(c.b), c.a};
}
inline Color Mix(Color a, Color b, float t) {
  t = std::clamp(t, 0.f, 1.f);
  auto f = [&](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>(std::lround(x + (y - x) * t)); };
  return {f(a.r, b.r), f(a.g, b.g), f(a.b, b.b), f(a.a, b.a)};
}
// Component-wise product, as a tint multiplies a picture.
inline Color Multiply(Color a, Color b) {
  auto f = [](std::uint8_t x, std::uint8_t y) { return static_cast<std::uint8_t>((x * y + 127) / 255); };
  return {f(a.r, b.r), f(a.g, b.g), f(a.b, b.b), f(a.a, b.a)};
}

}  // namespace engine::style
