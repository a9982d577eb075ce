/*
 * Exercises one-shot timers by letting them call into an Expiries object that the test thread then
 * inspects. Callbacks and tests share that object's mutex, and the condition variable wakes a
 * waiting test once the count is high enough. The object lives on the test's stack and the timer
 * holds only its address, so a timer is destroyed before its test ends. Other tests read the
 * kernel's own timer list or check return values and handles.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>

#include "expiring_timers.h"
#include "support/interpose/allocations.h"
#include "zu/util.h"

namespace {

using namespace std::chrono_literals;

int64_t boottime_ms() {
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  // Dropping the fraction cannot make a whole-millisecond delay look short: 10.9 ms to 160.9 ms
  // reads as 10 and 160, still 150 apart.
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// What the callbacks saw; the timer's argument is the address of one of these.
struct Expiries {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  int64_t last_ms = 0;
  pthread_t last_thread{};

  static void record(uintptr_t arg) {
    auto *self = reinterpret_cast<Expiries *>(arg);
    std::lock_guard lock(self->mutex);
    ++self->count;
    self->last_ms = boottime_ms();
    self->last_thread = pthread_self();
    self->changed.notify_all();
  }

  bool wait_for(int n) {
    std::unique_lock lock(mutex);
    // The predicate is checked before sleeping, so an expiry that came before this call still
    // counts; after 5 s without enough of them the result is false.
    return changed.wait_for(lock, 5s, [&] { return count >= n; });
  }

  int seen() {
    std::lock_guard lock(mutex);
    return count;
  }
};

zu_timer *make_timer(Expiries &expiries, int32_t sec, int32_t nsec) {
  return zu_timer_create(Expiries::record, reinterpret_cast<uintptr_t>(&expiries), sec, nsec);
}

TEST(Timer, FiresOnceAfterItsDelayOnAnotherThread) {
  ZU_SKIP_EXPIRING_UNDER_TSAN();
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 0, 150000000);
  ASSERT_NE(t, nullptr);
  // Read before the start, so the measured span can only be longer than the delay, never shorter.
  int64_t started = boottime_ms();
  ASSERT_EQ(zu_timer_start(t), 0);
  ASSERT_TRUE(expiries.wait_for(1));
  // The wait returns at the first expiry; 200 ms more outlasts another 150 ms period, so a
  // repeating timer would show a second count.
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(expiries.mutex);
  EXPECT_EQ(expiries.count, 1);
  EXPECT_GE(expiries.last_ms - started, 150);
  EXPECT_FALSE(pthread_equal(expiries.last_thread, pthread_self()));
  zu_timer_destroy(&t);
}

// The process's POSIX timers as the kernel lists them: id to clock id.
// False when the kernel does not list them.
bool kernel_timers(std::map<int, int> *clocks) {
  std::ifstream list("/proc/self/timers");
  if (!list) return false;
  clocks->clear();
  int id = -1;
  std::string key;
  while (list >> key) {
    // The list is read word by word, so the id is kept until the ClockID: entry after it; other
    // words are passed over.
    if (key == "ID:") list >> id;
    if (key == "ClockID:") list >> (*clocks)[id];
  }
  return true;
}

// Suspend time counts: a timer on the monotonic clock would stop while the
// device sleeps.
TEST(Timer, RunsOnTheBootTimeClock) {
  std::map<int, int> before;
  if (!kernel_timers(&before)) GTEST_SKIP() << "the kernel does not list the timers";
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 10, 0);
  ASSERT_NE(t, nullptr);
  std::map<int, int> after;
  ASSERT_TRUE(kernel_timers(&after));
  zu_timer_destroy(&t);
  // Timers that existed earlier are removed, leaving just the one made here.
  for (const auto &[id, clock] : before) after.erase(id);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.begin()->second, CLOCK_BOOTTIME);
}

TEST(Timer, GettimeTellsTimeLeft) {
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 10, 0);
  ASSERT_NE(t, nullptr);
  // Starting from -1 proves that the call writes zeros for a timer not yet started.
  zu_timer_time left{-1, -1};
  zu_timer_gettime(&left, t);
  EXPECT_EQ(left.sec, 0);
  EXPECT_EQ(left.nsec, 0);

  ASSERT_EQ(zu_timer_start(t), 0);
  zu_timer_gettime(&left, t);
  // Just after the start a little of the 10 s is normally gone, so 9 s and some nanoseconds
  // remain; exactly 10 s is accepted too.
  EXPECT_TRUE((left.sec == 9 && left.nsec > 0 && left.nsec < 1000000000) || (left.sec == 10 && left.nsec == 0))
      << left.sec << " s " << left.nsec << " ns";

  EXPECT_EQ(zu_timer_stop(t), 0);
  zu_timer_gettime(&left, t);
  EXPECT_EQ(left.sec, 0);
  EXPECT_EQ(left.nsec, 0);
  EXPECT_EQ(zu_timer_stop(t), 0);  // stopping a disarmed timer succeeds
  EXPECT_EQ(zu_timer_destroy(&t), 0);
  EXPECT_EQ(t, nullptr);
}

TEST(Timer, StartingAgainPushesTheExpiryBack) {
  ZU_SKIP_EXPIRING_UNDER_TSAN();
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 0, 300000000);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(zu_timer_start(t), 0);
  // Half the delay passes first. Had the restart not replaced the first expiry, it would come
  // about 150 ms after the restart and fail the 300 ms check.
  std::this_thread::sleep_for(150ms);
  int64_t restarted = boottime_ms();
  ASSERT_EQ(zu_timer_start(t), 0);
  ASSERT_TRUE(expiries.wait_for(1));
  std::lock_guard lock(expiries.mutex);
  EXPECT_EQ(expiries.count, 1);
  EXPECT_GE(expiries.last_ms - restarted, 300);
  zu_timer_destroy(&t);
}

// A zero delay, a stop and a destroy each leave no expiry behind.
TEST(Timer, DisarmedTimersNeverFire) {
  Expiries expiries;
  zu_timer *zero = make_timer(expiries, 0, 0);
  zu_timer *stopped = make_timer(expiries, 0, 100000000);
  zu_timer *destroyed = make_timer(expiries, 0, 100000000);
  ASSERT_NE(zero, nullptr);
  ASSERT_NE(stopped, nullptr);
  ASSERT_NE(destroyed, nullptr);
  EXPECT_EQ(zu_timer_start(zero), 0);
  ASSERT_EQ(zu_timer_start(stopped), 0);
  ASSERT_EQ(zu_timer_start(destroyed), 0);
  EXPECT_EQ(zu_timer_stop(stopped), 0);
  EXPECT_EQ(zu_timer_destroy(&destroyed), 0);
  EXPECT_EQ(destroyed, nullptr);
  // Three times the 100 ms delay, so an expiry that was still pending would have been counted.
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(expiries.seen(), 0);
  zu_timer_destroy(&zero);
  zu_timer_destroy(&stopped);
}

TEST(Timer, InvalidNanosecondsFailOnlyAtStart) {
  Expiries expiries;
  // One more than 999999999, the largest valid nanosecond count: creation accepts it, and starting
  // reports it.
  zu_timer *t = make_timer(expiries, 0, 1000000000);
  ASSERT_NE(t, nullptr);
  errno = 0;
  EXPECT_EQ(zu_timer_start(t), -1);
  EXPECT_EQ(errno, EINVAL);
  zu_timer_destroy(&t);
}

TEST(Timer, CreateWithoutMemoryGivesNull) {
  Expiries expiries;
  zu_timer *t;
  {
    // The inner scope ends the failures before the assertion below, which may allocate memory
    // itself.
    zu::test::FailingAllocations no_memory(1, zu::test::FailMode::kFromNthOn);
    t = make_timer(expiries, 1, 0);
  }
  EXPECT_EQ(t, nullptr);
}

TEST(Timer, DestroyLeavesNullHandlesAlone) {
  zu_timer *none = nullptr;
  EXPECT_EQ(zu_timer_destroy(&none), 0);
  EXPECT_EQ(zu_timer_destroy(nullptr), 0);
}

}  // namespace
