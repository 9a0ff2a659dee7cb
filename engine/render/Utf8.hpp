#pragma once
// Small UTF-8 helpers for text input and layout. Ill-formed bytes count as U+FFFD.
#include <cstddef>
#include <string>
#include <string_view>

namespace engine::utf8 {

// Decodes the code point at `i` and moves `i` past it.
char32_t Next(std::string_view s, size_t& i);
void Append(std::string& out, char32_t c);
// Well-formed UTF-8: each ill-formed sequence becomes U+FFFD.
std::string Sanitize(std::string_view s);
size_t Count(std::string_view s);
// The first `n` code points.
std::string_view Prefix(std::string_view s, size_t n);
// Byte length of `s` without its last code point (0 for an empty string).
size_t WithoutLast(std::string_view s);

}  // namespace engine::utf8
