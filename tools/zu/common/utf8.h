// Reading UTF-8 as RFC 3629 defines it: no overlong forms, no surrogates,
// nothing above U+10FFFF.
#pragma once

#include <cstddef>
#include <string_view>

namespace zu::tool {

// One character of a text: its code point and byte count.
struct Utf8Char {
  char32_t code;
  size_t size;
};

// U+FFFD of one byte: what a byte that starts no well-formed sequence reads as.
inline constexpr Utf8Char kNotUtf8{0xFFFD, 1};

// The next character of text (not empty); kNotUtf8 for a byte that does not
// start a well-formed sequence.
constexpr Utf8Char next_utf8_char(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x80) return {lead, 1};
  const size_t size = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (size == 0 || lead > 0xF4 || text.size() < size) return kNotUtf8;
  char32_t code = lead & (0x7F >> size);
  for (size_t i = 1; i < size; ++i) {
    const auto next = static_cast<unsigned char>(text[i]);
    if ((next & 0xC0) != 0x80) return kNotUtf8;
    code = code << 6 | (next & 0x3F);
  }
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};  // shorter forms are overlong
  if (code < kLeast[size] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return kNotUtf8;
  return {code, size};
}

// Whether the whole text is well-formed UTF-8.
constexpr bool is_utf8(std::string_view text) {
  for (size_t at = 0; at < text.size();) {
    const Utf8Char c = next_utf8_char(text.substr(at));
    if (c.size == kNotUtf8.size && c.code == kNotUtf8.code) return false;
    at += c.size;
  }
  return true;
}

}  // namespace zu::tool
