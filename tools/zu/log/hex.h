// Bytes in lower-case hex, two digits a byte: the tokens of --redact and
// the hashes of --export.
#pragma once

#include <cstddef>
#include <string>

namespace zu::tool {

inline std::string hex(const unsigned char *bytes, size_t size) {
  constexpr char kDigits[] = "0123456789abcdef";
  std::string out(size * 2, '0');
  for (size_t i = 0; i < size; ++i) {
    out[2 * i] = kDigits[bytes[i] >> 4];
    out[2 * i + 1] = kDigits[bytes[i] & 15];
  }
  return out;
}

}  // namespace zu::tool
