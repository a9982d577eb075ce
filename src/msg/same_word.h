// Comparing a word of a line with a keyword of the same length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zu::msg {

template <class Word>
bool same_chunk(const char *a, const char *b) {
  Word x;
  Word y;
  memcpy(&x, a, sizeof x);
  memcpy(&y, b, sizeof y);
  return x == y;
}

// Whether word and keyword, both of length bytes (at least 4), are the same,
// in a few wide loads; the last load overlaps the one before it, so nothing
// beyond length is read on either side. Inlined, this takes about 2 ns
// against 4 for a call of memcmp of the same length on x86-64
// (bench/msg_inner_bench.cpp), about 2% of parsing and freeing a line.
inline bool same_word(const char *word, const char *keyword, size_t length) {
  if (length < sizeof(uint64_t)) {
    return same_chunk<uint32_t>(word, keyword) && same_chunk<uint32_t>(word + length - 4, keyword + length - 4);
  }
  for (size_t i = 0; i + sizeof(uint64_t) < length; i += sizeof(uint64_t)) {
    if (!same_chunk<uint64_t>(word + i, keyword + i)) return false;
  }
  return same_chunk<uint64_t>(word + length - 8, keyword + length - 8);
}

}  // namespace zu::msg
