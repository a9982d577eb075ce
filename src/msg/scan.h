// The parameter scanners, inline so that the parser's chains compile to
// straight loops. The exported zu_str_get_next_* functions wrap these.
#pragma once

#include <cstdint>
#include <cstring>

namespace zu::msg {

constexpr bool is_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
constexpr bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// How many bytes find_char_or_end tests one by one before it calls the C
// library: most parameters end within them, where a loop costs less than a
// call. In bench/codec_bench.cpp (parse_line) 8 and 16 measured alike; with
// none the 71-byte attach line took 69 ns instead of 44, with 32 it took 58.
// The loop alone cost 0.27 ns a byte, strchrnul about 0.03.
constexpr int kBytesBeforeCall = 16;

// The first c at or after p, or the terminating NUL. Past the first bytes
// strchrnul reads whole vectors, aligned so that it never reads beyond the
// word that holds the NUL.
inline char *find_char_or_end(char *p, char c) {
  for (int i = 0; i < kBytesBeforeCall; ++i, ++p) {
    if (*p == c || *p == '\0') return p;
  }
  return strchrnul(p, c);
}

// A decimal number as strtoul/strtol read it: blanks, one sign, digits.
struct Decimal {
  char *end;           // where conversion stopped; the cursor when nothing converted
  bool negative;
  uint64_t magnitude;  // saturates just above UINT32_MAX
};

inline Decimal read_decimal(char *cursor) {
  char *p = cursor;
  while (is_space(*p)) ++p;
  bool negative = *p == '-';
  if (*p == '-' || *p == '+') ++p;
  if (!is_digit(*p)) return {cursor, false, 0};
  uint64_t magnitude = 0;
  do {
    if (magnitude <= UINT32_MAX) magnitude = magnitude * 10 + static_cast<uint64_t>(*p - '0');
    ++p;
  } while (is_digit(*p));
  return {p, negative, magnitude};
}

// strtoul with a 32-bit unsigned long: "-" negates modulo 2^32, overflow gives UINT32_MAX.
inline uint32_t to_unsigned(const Decimal &d) {
  if (d.magnitude > UINT32_MAX) return UINT32_MAX;
  auto value = static_cast<uint32_t>(d.magnitude);
  return d.negative ? 0u - value : value;
}

// strtol with a 32-bit long: out-of-range values clamp to INT32_MAX or INT32_MIN.
inline int32_t to_signed(const Decimal &d) {
  constexpr uint64_t kMinMagnitude = uint64_t{INT32_MAX} + 1;
  if (!d.negative) return d.magnitude > INT32_MAX ? INT32_MAX : static_cast<int32_t>(d.magnitude);
  if (d.magnitude >= kMinMagnitude) return INT32_MIN;
  return -static_cast<int32_t>(d.magnitude);
}

// Where the parameter after a number begins: NULL when nothing was converted
// or no comma follows; the terminating NUL itself stands for one more, empty,
// parameter. Anything between the number and the comma is skipped.
inline char *after_number(const char *cursor, char *end) {
  if (end == cursor) return nullptr;
  if (*end == '\0') return end;
  char *comma = find_char_or_end(end, ',');
  return *comma == ',' ? comma + 1 : nullptr;
}

inline char *scan_u32(char *cursor, uint32_t *out) {
  if (cursor == nullptr || out == nullptr) return nullptr;
  Decimal d = read_decimal(cursor);
  *out = to_unsigned(d);
  return after_number(cursor, d.end);
}

inline char *scan_i32(char *cursor, int32_t *out) {
  if (cursor == nullptr || out == nullptr) return nullptr;
  Decimal d = read_decimal(cursor);
  *out = to_signed(d);
  return after_number(cursor, d.end);
}

// A NULL out still scans, so that a chain can skip the parameter.
inline char *scan_u16(char *cursor, uint16_t *out) {
  if (cursor == nullptr) return nullptr;
  Decimal d = read_decimal(cursor);
  if (out != nullptr) *out = static_cast<uint16_t>(to_unsigned(d));
  return after_number(cursor, d.end);
}

inline char *scan_flag(char *cursor, uint8_t *out) {
  if (cursor == nullptr) return nullptr;
  Decimal d = read_decimal(cursor);
  if (out != nullptr) *out = to_unsigned(d) != 0;
  return after_number(cursor, d.end);
}

// Cuts one text out of the parameters in place: a quoted value ends at its
// closing quote, a bare one at the next comma (its trailing blanks kept).
inline char *scan_text(char *cursor, char **out) {
  if (cursor == nullptr || out == nullptr) {
    if (out != nullptr) *out = nullptr;
    return nullptr;
  }
  char *p = cursor;
  while (is_space(*p)) ++p;
  if (*p == '\0') {
    *out = p;
    return nullptr;
  }
  if (*p == '"' || *p == '\'') {
    char *value = p + 1;
    *out = value;
    char *close = find_char_or_end(value, *p);
    if (*close == '\0') return nullptr;
    *close = '\0';
    char *comma = find_char_or_end(close + 1, ',');
    return *comma == ',' ? comma + 1 : nullptr;
  }
  *out = p;
  char *comma = find_char_or_end(p, ',');
  if (*comma == '\0') return nullptr;
  *comma = '\0';
  return comma + 1;
}

}  // namespace zu::msg
