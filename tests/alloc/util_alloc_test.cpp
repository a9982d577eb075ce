// The helpers and thread primitives under failing allocations.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "support/interpose/allocations.h"
#include "thread_hooks.h"
#include "zu/thread.h"
#include "zu/util.h"

namespace zu::test {
namespace {

TEST(HelperAllocation, StrdupGivesNullOrTheCopy) {
  fail_each_allocation([] {
    char *copy;
    {
      Armed armed;
      copy = strdup("zuattach:1,2");
    }
    // The copy takes a single allocation, so any failure must show as null. free accepts null,
    // which lets one call end both kinds of run.
    if (allocation_failed()) {
      EXPECT_EQ(copy, nullptr);
    } else {
      EXPECT_STREQ(copy, "zuattach:1,2");
    }
    free(copy);
  });
}

TEST(HelperAllocation, RasprintfGivesNullOrTheWholeText) {
  // Longer than any first buffer the C library formats into.
  const std::string word(300, 'w');
  fail_each_allocation([&] {
    char *text;
    {
      Armed armed;
      text = rasprintf("%s-%d", word.c_str(), 7);
    }
    // The C library survives some failures (a shrinking realloc), but never
    // hands out a cut text.
    if (counted_allocations() == 1 && allocation_failed()) {
      EXPECT_EQ(text, nullptr);
    }
    if (text != nullptr) {
      EXPECT_EQ(std::string(text), word + "-7");
    }
    free(text);
  });
}

// The 42 shows that the argument arrived, the 5 that the return value comes back through the join.
int store_argument(void *arg) {
  *static_cast<int *>(arg) = 42;
  return 5;
}

TEST(ThreadAllocation, CreateReportsNoMemoryOrRuns) {
  fail_each_allocation([] {
    int seen = 0;
    thrd_t thread = 1;
    int result;
    {
      Armed armed;
      result = thrd_create(&thread, store_argument, &seen);
    }
    if (result == thrd_success) {
      int code = 0;
      // seen lives on this run's stack, so the thread must have ended before it is read or goes
      // out of scope.
      ASSERT_EQ(thrd_join(thread, &code), thrd_success);
      EXPECT_EQ(code, 5);
      EXPECT_EQ(seen, 42);
      return;
    }
    EXPECT_EQ(result, thrd_nomem);
    EXPECT_EQ(seen, 0);
  });
}

TEST(ThreadAllocation, FailedCreationSetsTheHandleToZeroAndKeepsNothing) {
  begin_run(0);
  // Starts non-zero, so the zero checked below must have been written by thrd_create.
  thrd_t thread = 1;
  int seen = 0;
  int result;
  {
    ThreadCreationFails fails;
    Armed armed;
    result = thrd_create(&thread, store_argument, &seen);
  }
  EXPECT_EQ(result, thrd_error);
  EXPECT_EQ(thread, thrd_t{0});
  // With pthread_create refused at once, the one allocation counted is thrd_create's own, and it
  // must be freed again.
  EXPECT_EQ(counted_allocations(), 1);
  EXPECT_EQ(live_allocations(), 0);
  EXPECT_EQ(seen, 0);
}

}  // namespace
}  // namespace zu::test
