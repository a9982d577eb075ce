#include "skim.h"

#include <bit>
#include <cstdint>
#include <cstring>
#include <span>

#include "entry.h"
#include "process_names.h"
#include "reader.h"

namespace zu::logread {
namespace {

// The first and the last lane set in a 16-byte compare result, held as
// two little-endian words (not both 0).
size_t first_lane(const uint64_t (&words)[2]) {
  return words[0] != 0 ? std::countr_zero(words[0]) / 8 : 8 + std::countr_zero(words[1]) / 8;
}
size_t last_lane(const uint64_t (&words)[2]) {
  return words[1] != 0 ? 15 - std::countl_zero(words[1]) / 8 : 7 - std::countl_zero(words[0]) / 8;
}

// The line that ends just before line_start (not 0) in text.
std::string_view previous_line(std::string_view text, size_t line_start) {
  const void *newline = memrchr(text.data(), '\n', line_start - 1);
  size_t start = newline != nullptr ? static_cast<const char *>(newline) - text.data() + 1 : 0;
  std::string_view line = text.substr(start, line_start - 1 - start);
  while (line.ends_with('\r')) line.remove_suffix(1);
  return strip_colour(line);
}

}  // namespace

size_t next_line_to_read(std::string_view text, size_t pos, bool tagless, size_t &newlines) {
  static_assert(std::endian::native == std::endian::little);
  using Bytes = unsigned char __attribute__((vector_size(16)));
  // A scalar added to a vector goes to every lane. (No function returns a
  // vector: on a 32-bit x86 target without SSE that would change the ABI.)
  const Bytes zero = {};
  const Bytes newline = zero + '\n', dash = zero + '-', bracket = zero + '[', d = zero + 'd', escape = zero + '\x1b',
              paren = zero + '(', colon = zero + ':';
  static_assert(kProcessStartMark == "t p");
  const Bytes t = zero + 't', space = zero + ' ', letter_p = zero + 'p';
  // "tty" and "blo", where the log's drop marks may be: the tags chatty and liblog.
  const Bytes y = zero + 'y', b = zero + 'b', l = zero + 'l', o = zero + 'o';
  const char *begin = text.data();
  const char *end = begin + text.size();
  const char *p = begin + pos;
  const char *line_start = p;
  newlines = 0;
  auto too_long = [&](const char *at) { return static_cast<size_t>(at - line_start) > kMaxLineBytes; };
  // Takes the line ends of p[0..last] into account; false at a line too long.
  auto pass = [&](size_t last) {
    for (size_t i = 0; i <= last; ++i) {
      if (p[i] != '\n') continue;
      if (too_long(p + i)) return false;
      line_start = p + i + 1;
      ++newlines;
    }
    return true;
  };
  // Each lane of counts adds 1 per line end, and is emptied into newlines
  // before it can overflow.
  Bytes counts = {};
  int rounds = 0;
  auto empty_counts = [&] {
    for (unsigned char lane : std::span<const unsigned char, 16>(reinterpret_cast<const unsigned char *>(&counts), 16))
      newlines += lane;
    counts = Bytes{};
    rounds = 0;
  };
  while (end - p >= 19) {
    Bytes here, next, after;
    std::memcpy(&here, p, 16);
    std::memcpy(&next, p + 1, 16);
    std::memcpy(&after, p + 2, 16);
    Bytes ends = reinterpret_cast<Bytes>(here == newline);
    Bytes starts = reinterpret_cast<Bytes>(next == dash);
    if (tagless) {
      Bytes third;
      std::memcpy(&third, p + 3, 16);
      starts |= reinterpret_cast<Bytes>((next == bracket) | (next == escape) | (after == paren) | (third == colon));
    }
    Bytes events = (ends & starts) | (reinterpret_cast<Bytes>(here == bracket) & reinterpret_cast<Bytes>(next == d)) |
                   (reinterpret_cast<Bytes>((here == t) & (next == space)) & reinterpret_cast<Bytes>(after == letter_p)) |
                   (reinterpret_cast<Bytes>((here == t) & (next == t)) & reinterpret_cast<Bytes>(after == y)) |
                   (reinterpret_cast<Bytes>((here == b) & (next == l)) & reinterpret_cast<Bytes>(after == o));
    uint64_t end_words[2], event_words[2];
    std::memcpy(end_words, &ends, 16);
    std::memcpy(event_words, &events, 16);
    if ((event_words[0] | event_words[1]) != 0) {
      empty_counts();
      pass(first_lane(event_words));
      return line_start - begin;
    }
    if ((end_words[0] | end_words[1]) != 0) {
      if (too_long(p + first_lane(end_words))) {
        empty_counts();
        return line_start - begin;
      }
      counts -= ends;
      if (++rounds == 255) empty_counts();
      line_start = p + last_lane(end_words) + 1;
    }
    p += 16;
    if (too_long(p)) {
      empty_counts();
      return line_start - begin;
    }
  }
  empty_counts();
  for (; p < end; ++p) {
    std::string_view rest(p, static_cast<size_t>(end - p));
    if (rest.starts_with("[d") || rest.starts_with(kProcessStartMark) || rest.starts_with("tty") ||
        rest.starts_with("blo"))
      return line_start - begin;
    if (*p != '\n') continue;
    if (!pass(0)) return line_start - begin;
    rest.remove_prefix(1);
    if (begins_line_to_read(rest, tagless)) return line_start - begin;
  }
  if (too_long(end)) return line_start - begin;
  return text.size();
}

bool follows_long_header(std::string_view text, size_t line_start) {
  return text[line_start - 1] == '\n' && is_long_header_shape(previous_line(text, line_start));
}

}  // namespace zu::logread
