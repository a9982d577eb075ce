// The skim's look at one block of 64 bytes: where lines end in it, and
// where something begins that the reader must see (skim.h). One form for
// any processor, in vectors of 16 bytes, and on x86-64 one each for AVX2
// and AVX-512, which the skim picks by the processor it runs on.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "process_names.h"

namespace zu::logread {

inline constexpr size_t kBlockBytes = 64;
// The bytes a block's look reads past its end: a mark may run on into
// the next block.
inline constexpr size_t kBlockLookAhead = 3;

// A bit for each byte of the block, the first byte's lowest.
struct BlockMarks {
  uint64_t ends = 0;  // "\n"
  // Where "[d" (where the tag may begin), "t p" (where a process may
  // start), "tty" or "blo" (a drop mark's tag) begins, and each line end
  // whose next line begins_line_to_read takes.
  uint64_t events = 0;
};

static_assert(kProcessStartMark == "t p");
static_assert(std::endian::native == std::endian::little);

class PortableBlocks {
 public:
  template <bool tagless>
  static BlockMarks marks(const char *p) {
    // A scalar added to a vector goes to every lane. (No function takes or
    // returns a vector: on a 32-bit x86 target without SSE that would
    // change the ABI.)
    const Bytes zero = {};
    BlockMarks marks;
    for (size_t at = 0; at < kBlockBytes; at += kLanes) {
      Bytes here, next, after;
      std::memcpy(&here, p + at, kLanes);
      std::memcpy(&next, p + at + 1, kLanes);
      std::memcpy(&after, p + at + 2, kLanes);
      Bytes ends = reinterpret_cast<Bytes>(here == zero + '\n');
      Bytes starts = reinterpret_cast<Bytes>(next == zero + '-');
      if (tagless) {
        Bytes third;
        std::memcpy(&third, p + at + 3, kLanes);
        starts |= reinterpret_cast<Bytes>((next == zero + '[') | (next == zero + '\x1b') | (after == zero + '(') |
                                          (third == zero + ':'));
      }
      Bytes t = reinterpret_cast<Bytes>(here == zero + 't');
      Bytes events = (ends & starts) |
                     (reinterpret_cast<Bytes>(here == zero + '[') & reinterpret_cast<Bytes>(next == zero + 'd')) |
                     (t & reinterpret_cast<Bytes>((next == zero + ' ') & (after == zero + 'p'))) |
                     (t & reinterpret_cast<Bytes>((next == zero + 't') & (after == zero + 'y'))) |
                     (reinterpret_cast<Bytes>((here == zero + 'b') & (next == zero + 'l')) &
                      reinterpret_cast<Bytes>(after == zero + 'o'));
      uint64_t words[2];
      std::memcpy(words, &ends, kLanes);
      marks.ends |= lane_bits(words) << at;
      std::memcpy(words, &events, kLanes);
      marks.events |= lane_bits(words) << at;
    }
    return marks;
  }

 private:
  static constexpr size_t kLanes = 16;
  using Bytes = unsigned char __attribute__((vector_size(kLanes)));

  // A bit for each lane of a compare result (each lane 0 or 0xFF), held
  // as two little-endian words: the multiply gathers the top bit of each
  // byte of a word into its top byte.
  static uint64_t lane_bits(const uint64_t (&words)[2]) {
    auto byte_bits = [](uint64_t word) { return ((word & 0x8080808080808080) * 0x0002040810204081) >> 56; };
    return byte_bits(words[0]) | byte_bits(words[1]) << 8;
  }
};

#if defined(__x86_64__)

class Avx2Blocks {
 public:
  template <bool tagless>
  __attribute__((target("avx2"))) static BlockMarks marks(const char *p) {
    BlockMarks marks;
    for (size_t at = 0; at < kBlockBytes; at += 32) {
      __m256i here = load(p + at), next = load(p + at + 1), after = load(p + at + 2);
      __m256i ends = equal(here, '\n');
      __m256i starts = equal(next, '-');
      if (tagless) {
        __m256i third = load(p + at + 3);
        starts = _mm256_or_si256(
            _mm256_or_si256(starts, equal(next, '[')),
            _mm256_or_si256(_mm256_or_si256(equal(next, '\x1b'), equal(after, '(')), equal(third, ':')));
      }
      __m256i t = equal(here, 't');
      __m256i events = _mm256_or_si256(
          _mm256_or_si256(_mm256_and_si256(ends, starts), _mm256_and_si256(equal(here, '['), equal(next, 'd'))),
          _mm256_or_si256(_mm256_and_si256(t, _mm256_or_si256(_mm256_and_si256(equal(next, ' '), equal(after, 'p')),
                                                              _mm256_and_si256(equal(next, 't'), equal(after, 'y')))),
                          _mm256_and_si256(_mm256_and_si256(equal(here, 'b'), equal(next, 'l')), equal(after, 'o'))));
      marks.ends |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(ends))) << at;
      marks.events |= static_cast<uint64_t>(static_cast<uint32_t>(_mm256_movemask_epi8(events))) << at;
    }
    return marks;
  }

 private:
  __attribute__((target("avx2"))) static __m256i load(const char *p) {
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
  }
  __attribute__((target("avx2"))) static __m256i equal(__m256i bytes, char c) {
    return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(c));
  }
};

class Avx512Blocks {
 public:
  template <bool tagless>
  __attribute__((target("avx512bw"))) static BlockMarks marks(const char *p) {
    __m512i here = load(p), next = load(p + 1), after = load(p + 2);
    uint64_t ends = equal(here, '\n');
    uint64_t starts = equal(next, '-');
    if (tagless) starts |= equal(next, '[') | equal(next, '\x1b') | equal(after, '(') | equal(load(p + 3), ':');
    uint64_t t = equal(here, 't');
    uint64_t events = (ends & starts) | (equal(here, '[') & equal(next, 'd')) |
                      (t & ((equal(next, ' ') & equal(after, 'p')) | (equal(next, 't') & equal(after, 'y')))) |
                      (equal(here, 'b') & equal(next, 'l') & equal(after, 'o'));
    return {ends, events};
  }

 private:
  __attribute__((target("avx512bw"))) static __m512i load(const char *p) { return _mm512_loadu_si512(p); }
  __attribute__((target("avx512bw"))) static uint64_t equal(__m512i bytes, char c) {
    return _mm512_cmpeq_epi8_mask(bytes, _mm512_set1_epi8(c));
  }
};

#endif

}  // namespace zu::logread
