#include "skim.h"

#include <bit>
#include <cstdint>
#include <cstring>

#include "entry.h"
#include "process_names.h"
#include "reader.h"
#include "skim_blocks.h"

namespace zu::logread {
namespace {

// The line that ends just before line_start (not 0) in text.
std::string_view previous_line(std::string_view text, size_t line_start) {
  const void *newline = memrchr(text.data(), '\n', line_start - 1);
  size_t start = newline != nullptr ? static_cast<const char *>(newline) - text.data() + 1 : 0;
  std::string_view line = text.substr(start, line_start - 1 - start);
  while (line.ends_with('\r')) line.remove_suffix(1);
  return strip_colour(line);
}

// The skim with blocks' marks from Blocks.
template <class Blocks, bool tagless>
size_t skim(std::string_view text, size_t pos, size_t &newlines) {
  const char *begin = text.data();
  const char *end = begin + text.size();
  const char *p = begin + pos;
  const char *line_start = p;
  newlines = 0;
  auto too_long = [&](const char *at) { return static_cast<size_t>(at - line_start) > kMaxLineBytes; };
  while (static_cast<size_t>(end - p) >= kBlockBytes + kBlockLookAhead) {
    BlockMarks marks = Blocks::template marks<tagless>(p);
    // The line ends up to the first event (which may be one of them).
    uint64_t ends = marks.ends;
    if (marks.events != 0) ends &= (marks.events & -marks.events) * 2 - 1;
    if (ends != 0) {
      // Only the block's first line end may close a line too long.
      if (too_long(p + std::countr_zero(ends))) return line_start - begin;
      newlines += std::popcount(ends);
      line_start = p + kBlockBytes - std::countl_zero(ends);
    }
    if (marks.events != 0) return line_start - begin;
    p += kBlockBytes;
    if (too_long(p)) return line_start - begin;
  }
  for (; p < end; ++p) {
    std::string_view rest(p, static_cast<size_t>(end - p));
    if (rest.starts_with("[d") || rest.starts_with(kProcessStartMark) || rest.starts_with("tty") ||
        rest.starts_with("blo"))
      return line_start - begin;
    if (*p != '\n') continue;
    if (too_long(p)) return line_start - begin;
    line_start = p + 1;
    ++newlines;
    rest.remove_prefix(1);
    if (begins_line_to_read(rest, tagless)) return line_start - begin;
  }
  if (too_long(end)) return line_start - begin;
  return text.size();
}

using Skim = size_t (*)(std::string_view text, size_t pos, size_t &newlines);
struct Skims {
  Skim tagged, tagless;
};

#if defined(__x86_64__)
// Built for the processor's vector unit, with the block's look inlined.
__attribute__((target("avx2,popcnt"), flatten)) size_t skim_avx2(std::string_view text, size_t pos, size_t &newlines) {
  return skim<Avx2Blocks, false>(text, pos, newlines);
}
__attribute__((target("avx2,popcnt"), flatten)) size_t skim_avx2_tagless(std::string_view text, size_t pos,
                                                                         size_t &newlines) {
  return skim<Avx2Blocks, true>(text, pos, newlines);
}
__attribute__((target("avx512bw,popcnt"), flatten)) size_t skim_avx512(std::string_view text, size_t pos,
                                                                       size_t &newlines) {
  return skim<Avx512Blocks, false>(text, pos, newlines);
}
__attribute__((target("avx512bw,popcnt"), flatten)) size_t skim_avx512_tagless(std::string_view text, size_t pos,
                                                                               size_t &newlines) {
  return skim<Avx512Blocks, true>(text, pos, newlines);
}
#endif

// The skims for the processor this runs on.
Skims pick_skims() {
#if defined(__x86_64__)
  if (__builtin_cpu_supports("popcnt")) {
    if (__builtin_cpu_supports("avx512bw")) return {skim_avx512, skim_avx512_tagless};
    if (__builtin_cpu_supports("avx2")) return {skim_avx2, skim_avx2_tagless};
  }
#endif
  return {skim<PortableBlocks, false>, skim<PortableBlocks, true>};
}

}  // namespace

size_t next_line_to_read(std::string_view text, size_t pos, bool tagless, size_t &newlines) {
  static const Skims skims = pick_skims();
  return (tagless ? skims.tagless : skims.tagged)(text, pos, newlines);
}

bool follows_long_header(std::string_view text, size_t line_start) {
  if (text[line_start - 1] != '\n') return false;
  // A header ends with "]", before any CR or colour end ("\x1b[0m"): most
  // lines are spared the search for their start.
  char last = line_start >= 2 ? text[line_start - 2] : '\n';
  if (last != ']' && last != '\r' && last != 'm') return false;
  return is_long_header_shape(previous_line(text, line_start));
}

}  // namespace zu::logread
