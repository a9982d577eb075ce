// Formatted allocations of texts about 100 characters long, with each
// allocation failing in turn: the text or a failure, never a byte written
// outside a block (valgrind and ASan watch the blocks).
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "support/interpose/allocations.h"
#include "zu/util.h"

namespace zu::test {
namespace {

// Around the C library's first block for vasprintf, and one longer than the
// library's first formatting pass holds.
constexpr size_t kLengths[] = {99, 100, 101, 300};

// "/bin/true xxx…", length characters in all.
std::string padding_for(size_t length) { return std::string(length - std::string("/bin/true ").size(), 'x'); }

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
TEST(FormatAllocation, NonBlockingLauncherRunsOrFails) {
  for (size_t length : kLengths) {
    SCOPED_TRACE(testing::Message() << length << " characters");
    std::string padding = padding_for(length);
    {
      FailingAllocations no_text(1, FailMode::kOnlyNth);
      EXPECT_EQ(zu_fork_exec_fmt_non_blk("%s %s", "/bin/true", padding.c_str()), -1);
    }
    EXPECT_EQ(zu_fork_exec_fmt_non_blk("%s %s", "/bin/true", padding.c_str()), 0);
  }
}

}  // namespace
}  // namespace zu::test
