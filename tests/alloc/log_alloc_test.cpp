// Log calls never allocate.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "log_hooks.h"
#include "support/interpose/allocations.h"
#include "zu/log.h"

namespace zu::test {
namespace {

TEST(LogAllocation, SilencedCallAllocatesNothing) {
  NoOpLogger logger;
  zu_log_disable();
  // The counting hook is already installed, so a line that got past the disabled level would show
  // up in lines(). Both zeros together show that the call ends before any output.
  EXPECT_EQ(allocations_of([] { ZU_LOG(0, ZU_LOG_INFO, "[DBG]", 1, "%s %d", "silent", 1); }), 0);
  EXPECT_EQ(logger.lines(), 0);
}

TEST(LogAllocation, PrintedCallAllocatesNothing) {
  NoOpLogger logger;
  zu_log_enable();
  EXPECT_EQ(allocations_of([] {
              ZU_LOG(0, ZU_LOG_ERROR, "[MSG]", 0, "(ERROR) %s: %s", "printed", "untagged");
              ZU_LOG(1, ZU_LOG_INFO, "[SKT]", 1, "%s fd:%d", "tagged", 7);
            }),
            0);
  EXPECT_EQ(logger.lines(), 2);
}

// The registry is made once per process and kept for its life.
TEST(RegistryAllocation, InitWithoutMemoryCanBeRepeatedAndTaggedLinesAllocateNothing) {
  // Registration gives an index just when a registry exists, so this tells whether one was made
  // before. The probe's own entry is removed again before the skip.
  int probe = zu_log_register_id(thrd_current(), 0, 0);
  if (probe >= 0) {
    zu_log_unregister_id(probe);
    GTEST_SKIP() << "the registry was made earlier in this process";
  }
  begin_run(1);
  {
    Armed armed;
    zu_log_init(8);
  }
  ASSERT_TRUE(allocation_failed());
  // The failed init must keep nothing and leave no half-made registry. The -1 on the next line
  // shows that, and the init after it then starts afresh.
  EXPECT_EQ(live_allocations(), 0);
  EXPECT_EQ(zu_log_register_id(thrd_current(), 12, 5), -1);

  begin_run(0);
  {
    Armed armed;
    zu_log_init(8);
  }
  EXPECT_EQ(live_allocations(), counted_allocations());  // the registry stays
  begin_run(0);
  {
    Armed armed;
    zu_log_init(16);
  }
  EXPECT_EQ(counted_allocations(), 0);  // a later init finds it and makes no copy
  int index = zu_log_register_id(thrd_current(), 12, 5);
  ASSERT_GE(index, 0);
  {
    // The capture is built before begin_run, so its own setup stays out of the count.
    ArmedLogCapture log;
    zu_log_enable();
    begin_run(0);
    {
      Armed armed;
      ZU_LOG(1, ZU_LOG_INFO, "[SKT]", 1, "%s fd:%d", "tagged", 7);
    }
    EXPECT_EQ(counted_allocations(), 0);
    EXPECT_EQ(log.texts(), std::vector<std::string>{"[SKT][PS12:5] tagged fd:7"});
  }
  EXPECT_EQ(zu_log_unregister_id(index), 1);
}

}  // namespace
}  // namespace zu::test
