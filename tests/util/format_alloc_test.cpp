// Formatted allocations of texts about 100 characters long, with each
// allocation failing in turn: the text or a failure, never a byte written
// outside a block (valgrind and ASan watch the blocks).
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <thread>

#include "support/interpose/allocations.h"
#include "zu/util.h"

namespace zu::test {
namespace {

// Around the C library's first block for vasprintf, around the 256 bytes of
// the library's first formatting pass (text and NUL), and beyond it.
constexpr size_t kLengths[] = {99, 100, 101, 255, 256, 257, 300};

// "/bin/true xxx…", length characters in all.
std::string padding_for(size_t length) { return std::string(length - std::string("/bin/true ").size(), 'x'); }

// The empty text is a text: "", not NULL.
TEST(FormatAllocation, EmptyTextIsAText) {
  char *text = rasprintf("%s", "");
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "");
  free(text);
}

// A format whose conversion needs a scratch block in each pass: the C
// library allocates it, then the library the text's block, then the C
// library again. The last failing leaves only the second pass failed: NULL,
// and the text's block freed.
TEST(FormatAllocation, FailureOnlyInTheSecondPassGivesNull) {
  long allocations = allocations_of([] { free(rasprintf("%.100000f", 1.0)); });
  if (allocations < 3) GTEST_SKIP() << "this C library formats the number without a scratch block";
  char *text;
  {
    FailingAllocations second_pass(allocations, FailMode::kOnlyNth);
    text = rasprintf("%.100000f", 1.0);
    EXPECT_TRUE(second_pass.failed());
  }
  EXPECT_EQ(text, nullptr);
  EXPECT_EQ(live_allocations(), 0);
  free(text);
}

TEST(FormatAllocation, RasprintfGivesTheTextOrNull) {
  for (size_t length : kLengths) {
    SCOPED_TRACE(testing::Message() << length << " characters");
    std::string padding = padding_for(length);
    fail_each_allocation([&] {
      char *text;
      {
        Armed armed;
        text = rasprintf("%s %s", "/bin/true", padding.c_str());
      }
      if (text == nullptr) {
        EXPECT_TRUE(allocation_failed());
        return;
      }
      EXPECT_EQ(text, "/bin/true " + padding);
      free(text);
    });
  }
}

TEST(FormatAllocation, BlockingLauncherRunsOrFails) {
  for (size_t length : kLengths) {
    SCOPED_TRACE(testing::Message() << length << " characters");
    std::string padding = padding_for(length);
    expect_launch_runs_or_fails(
        [&](int *status) { return zu_fork_exec_fmt(status, "%s %s", "/bin/true", padding.c_str()); });
  }
}

// The worker thread's own allocations are tested with the thread hooks of
// tests/alloc; here the command's text alone fails, or nothing does. The
// worker frees the text; a leak of it shows under valgrind.
// The threads of this process.
size_t threads() {
  auto tasks = std::filesystem::directory_iterator("/proc/self/task");
  return static_cast<size_t>(std::distance(begin(tasks), end(tasks)));
}

TEST(FormatAllocation, NonBlockingLauncherRunsOrFails) {
  // A thread started and joined first: a sanitizer's own helper thread,
  // which starts with the first thread of a program and stays, counts before.
  std::thread([] {}).join();
  const size_t before = threads();
  for (size_t length : kLengths) {
    SCOPED_TRACE(testing::Message() << length << " characters");
    std::string padding = padding_for(length);
    {
      FailingAllocations no_text(1, FailMode::kOnlyNth);
      EXPECT_EQ(zu_fork_exec_fmt_non_blk("%s %s", "/bin/true", padding.c_str()), -1);
    }
    EXPECT_EQ(zu_fork_exec_fmt_non_blk("%s %s", "/bin/true", padding.c_str()), 0);
  }
  // The workers end once their child has: the program must not exit under
  // them, which the C library does not survive.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (threads() > before && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(threads(), before);
}

}  // namespace
}  // namespace zu::test
