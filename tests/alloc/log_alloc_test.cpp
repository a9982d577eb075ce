// Log calls never allocate.
#include <gtest/gtest.h>

#include "alloc_hooks.h"
#include "log_hooks.h"
#include "zu/log.h"

namespace zu::test {
namespace {

TEST(LogAllocation, SilencedCallAllocatesNothing) {
  NoOpLogger logger;
  zu_log_disable();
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

}  // namespace
}  // namespace zu::test
