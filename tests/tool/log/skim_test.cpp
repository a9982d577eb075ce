// The reader's skim against a plain line-by-line look: each form of a
// block's marks this processor runs, and the skim over whole texts, on
// random text made of the bytes the marks are made of.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <string_view>

#include "reader.h"
#include "skim.h"
#include "skim_blocks.h"

namespace zu::logread {
namespace {

constexpr std::string_view kMarks[] = {"[d", "t p", "tty", "blo"};

// Text of the bytes that make up the marks and the line starts, and some
// other; now and then a line longer than the reader reads.
std::string random_text(std::mt19937 &random, size_t size) {
  constexpr std::string_view kBytes = "\n\n\n-[dt pyblo\x1b(:xx";
  std::string text;
  while (text.size() < size) {
    if (random() % 400 == 0) text.append(kMaxLineBytes + random() % 3 - 1, 'x');
    text += kBytes[random() % kBytes.size()];
  }
  return text;
}

// A block's marks, byte by byte.
template <bool tagless>
BlockMarks plain_marks(const char *p) {
  BlockMarks marks;
  for (size_t i = 0; i < kBlockBytes; ++i) {
    std::string_view at(p + i, kBlockLookAhead + 1);
    bool marked = false;
    for (std::string_view mark : kMarks) marked = marked || at.starts_with(mark);
    if (at[0] == '\n') {
      marks.ends |= uint64_t{1} << i;
      marked = marked || begins_line_to_read(at.substr(1), tagless);
    }
    if (marked) marks.events |= uint64_t{1} << i;
  }
  return marks;
}

template <class Blocks, bool tagless>
void expect_marks(const std::string &text) {
  for (size_t at = 0; at + kBlockBytes + kBlockLookAhead <= text.size(); at += 7) {
    BlockMarks marks = Blocks::template marks<tagless>(text.data() + at);
    BlockMarks plain = plain_marks<tagless>(text.data() + at);
    ASSERT_EQ(marks.ends, plain.ends) << "at " << at << (tagless ? ", tagless" : "");
    ASSERT_EQ(marks.events, plain.events) << "at " << at << (tagless ? ", tagless" : "");
  }
}

template <class Blocks>
void expect_marks_of_all_texts() {
  std::mt19937 random(7);
  for (int round = 0; round < 50; ++round) {
    std::string text = random_text(random, 4096);
    expect_marks<Blocks, false>(text);
    expect_marks<Blocks, true>(text);
  }
}

TEST(SkimBlocks, PortableMarksAsByteByByte) { expect_marks_of_all_texts<PortableBlocks>(); }

#if defined(__x86_64__)
TEST(SkimBlocks, Avx2MarksAsByteByByte) {
  if (!__builtin_cpu_supports("avx2")) GTEST_SKIP() << "no AVX2";
  expect_marks_of_all_texts<Avx2Blocks>();
}

TEST(SkimBlocks, Avx512MarksAsByteByByte) {
  if (!__builtin_cpu_supports("avx512bw")) GTEST_SKIP() << "no AVX-512";
  expect_marks_of_all_texts<Avx512Blocks>();
}
#endif

// The skim line by line: the first line from pos that holds a mark, that
// is longer than the reader reads, or (after the first) that
// begins_line_to_read takes.
size_t plain_skim(std::string_view text, size_t pos, bool tagless, size_t &newlines) {
  newlines = 0;
  for (size_t start = pos;;) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? end : end - start);
    bool marked = line.size() > kMaxLineBytes || (start > pos && begins_line_to_read(text.substr(start), tagless));
    for (std::string_view mark : kMarks) marked = marked || line.find(mark) != std::string_view::npos;
    if (marked) return start;
    if (end == std::string_view::npos) return text.size();
    ++newlines;
    start = end + 1;
  }
}

TEST(Skim, FindsTheLinesALineByLineLookFinds) {
  std::mt19937 random(11);
  for (int round = 0; round < 400; ++round) {
    // Mostly plain bytes, so that the skim passes many lines at a time.
    std::string text = random_text(random, 64 + random() % 2000);
    for (char &c : text) {
      if (c != '\n' && random() % 8 != 0) c = 'x';
    }
    const bool tagless = round % 2 == 1;
    for (size_t pos = 0; pos < text.size();) {
      size_t newlines = 0, plain_newlines = 0;
      size_t found = next_line_to_read(text, pos, tagless, newlines);
      ASSERT_EQ(found, plain_skim(text, pos, tagless, plain_newlines)) << "round " << round << " from " << pos;
      ASSERT_EQ(newlines, plain_newlines) << "round " << round << " from " << pos;
      size_t next = text.find('\n', found);
      if (next == std::string::npos) break;
      pos = next + 1;
    }
  }
}

// A line just longer than the reader reads, or just as long, ending at any
// byte of a block.
TEST(Skim, StopsAtTheFirstLineTooLong) {
  for (size_t before = 0; before < 2 * kBlockBytes; ++before) {
    for (size_t extra : {0, 1, 2}) {
      std::string text = std::string(before, 'y') + "\n" + std::string(kMaxLineBytes - 1 + extra, 'x') + "\n";
      for (int i = 0; i < 40; ++i) text += "zzz\n";
      size_t newlines = 0, plain_newlines = 0;
      size_t found = next_line_to_read(text, 0, false, newlines);
      ASSERT_EQ(found, plain_skim(text, 0, false, plain_newlines)) << before << " bytes before, " << extra;
      ASSERT_EQ(newlines, plain_newlines) << before << " bytes before, " << extra;
    }
  }
}

}  // namespace
}  // namespace zu::logread
