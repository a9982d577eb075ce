// Timers and process launching under failing allocations.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "log_hooks.h"
#include "support/interpose/allocations.h"
#include "thread_hooks.h"
#include "zu/util.h"

namespace zu::test {
namespace {

std::atomic<int> expiries{0};
void count_expiry(uintptr_t arg) { expiries.fetch_add(static_cast<int>(arg)); }

// Waits up to five seconds for cond.
template <typename Cond>
bool eventually(Cond cond) {
  for (int i = 0; i < 500 && !cond(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  return cond();
}

TEST(TimerAllocation, CreateInAnExistingChunkAllocatesNothing) {
  // The first timer makes the table's chunk and starts the notification
  // thread; timers created after it take a free slot of that chunk, so a
  // daemon that has one timer can create more without memory.
  zu_timer *first = zu_timer_create(count_expiry, 0, 1, 0);
  ASSERT_NE(first, nullptr);

  zu_timer *t;
  {
    Armed armed;
    begin_run(1, FailMode::kFromNthOn);
    t = zu_timer_create(count_expiry, 1, 0, 10'000'000);
    EXPECT_EQ(counted_allocations(), 0);
  }
  ASSERT_NE(t, nullptr);
  expiries.store(0);
  ASSERT_EQ(zu_timer_start(t), 0);
  EXPECT_TRUE(eventually([] { return expiries.load() == 1; }));
  EXPECT_EQ(zu_timer_destroy(&t), 0);
  EXPECT_EQ(zu_timer_destroy(&first), 0);
}

// Each launcher fails with -1 and leaves the status alone when its command
// line cannot be copied or formatted, and runs the command otherwise.
TEST(LaunchAllocation, BlockingLaunchersFailOrRun) {
  struct Launcher {
    const char *name;
    int (*launch)(int *status);
  } const launchers[] = {
      {"fork_exec", [](int *status) { return zu_fork_exec("/bin/true a b", status); }},
      {"fork_exec_fmt", [](int *status) { return zu_fork_exec_fmt(status, "%s %s", "/bin/true", "a"); }},
  };
  for (const Launcher &launcher : launchers) {
    SCOPED_TRACE(launcher.name);
    expect_launch_runs_or_fails(launcher.launch);
  }
}

TEST(LaunchAllocation, NonBlockingLauncherFailsOrRunsAndFreesItsCopy) {
  ArmedLogCapture log;
  fail_each_allocation([&] {
    log.clear();
    int result;
    {
      Armed armed;
      result = zu_fork_exec_fmt_non_blk("%s %d", "/bin/false", 1);
    }
    if (result == 0) {
      // The worker logs the command and its status, then frees its copy.
      EXPECT_TRUE(eventually([&] { return log.texts().size() == 2 && live_allocations() == 0; }));
    } else {
      EXPECT_TRUE(allocation_failed());
      EXPECT_EQ(result, -1);
      EXPECT_TRUE(log.texts().empty());
    }
  });
}

TEST(LaunchAllocation, NonBlockingLauncherWithoutAThreadFreesItsCopy) {
  begin_run(0);
  int result;
  {
    ThreadCreationFails fails;
    Armed armed;
    result = zu_fork_exec_fmt_non_blk("%s", "/bin/true");
  }
  EXPECT_EQ(result, -1);
  EXPECT_GT(counted_allocations(), 0);
  EXPECT_EQ(live_allocations(), 0);
}

}  // namespace
}  // namespace zu::test
