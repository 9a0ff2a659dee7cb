/*
 * Decodes and encodes UTF-8 one code point at a time. `Next` is the core: it moves the index past
 * what it read, at least one byte, so the loops in `Sanitize`, `Count` and `Prefix` reach the end
 * of the string. Ill-formed input comes back as U+FFFD instead of an error, and these functions
 * therefore agree on where a character stops.
 */
#include "engine/render/Utf8.hpp"

namespace engine::utf8 {

// Needs `i` below `s.size()`, because the lead byte is read before any length check.
char32_t Next(std::string_view s, size_t& i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  if (b < 0x80) {
    ++i;
    return b;
  }
  int extra = 0;
  char32_t c = 0, min = 0;
  if (b >= 0xC2 && b <= 0xDF) { extra = 1; c = b & 0x1F; min = 0x80; }
  else if (b >= 0xE0 && b <= 0xEF) { extra = 2; c = b & 0x0F; min = 0x800; }
  else if (b >= 0xF0 && b <= 0xF4) { extra = 3; c = b & 0x07; min = 0x10000; }
  else { ++i; return 0xFFFD; }
  size_t k = i + 1;
  for (int n = 0; n < extra; ++n, ++k) {
    if (k >= s.size() || (byte(k) & 0xC0) != 0x80) {
      i = k;  // the bytes read so far form one bad sequence
      return 0xFFFD;
    }
    c = (c << 6) | (byte(k) & 0x3F);
  }
  i = k;
  // `min` is the smallest value that needs this many bytes, so overlong forms fail here: E0 80 80
  // decodes to 0, below 0x800. Its three bytes are already consumed and count as one U+FFFD.
  if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) return 0xFFFD;
  return c;
}

void Append(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

std::string Sanitize(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    size_t start = i;
    char32_t c = Next(s, i);
    if (c == 0xFFFD && !(i - start == 3 && s.substr(start, 3) == "\xEF\xBF\xBD")) Append(out, c);
    else out.append(s.substr(start, i - start));
  }
  return out;
}

size_t Count(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) Next(s, i);
  return n;
}

std::string_view Prefix(std::string_view s, size_t n) {
  size_t i = 0;
  for (size_t k = 0; k < n && i < s.size(); ++k) Next(s, i);
  return s.substr(0, i);
}

size_t WithoutLast(std::string_view s) {
  if (s.empty()) return 0;
  // Step back over continuation bytes, at most three, to the lead byte.
  size_t i = s.size() - 1;
  for (int n = 0; n < 3 && i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80; ++n) --i;
  size_t end = i;
  // With "a" followed by a stray 0x80, the step back lands on "a", which decodes to end at 1, not
  // 2; the result is 1 and "a" stays.
  size_t probe = i;
  Next(s, probe);
  // If the lead byte does not span to the end, the tail was a bad sequence of one byte.
  return probe == s.size() ? end : s.size() - 1;
}

}  // namespace engine::utf8
