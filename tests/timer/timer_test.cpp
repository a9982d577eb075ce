#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "expiring_timers.h"
#include "support/emulation.h"
#include "support/interpose/allocations.h"
#include "zu/util.h"

namespace {

using namespace std::chrono_literals;

using zu::test::boottime_ms;
using zu::test::errno_after;
using zu::test::Expiries;

zu_timer *make_timer(Expiries &expiries, int32_t sec, int32_t nsec) { return expiries.timer(sec, nsec); }

TEST(Timer, FiresOnceAfterItsDelayOnAnotherThread) {
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 0, 150000000);
  ASSERT_NE(t, nullptr);
  int64_t started = boottime_ms();
  ASSERT_EQ(zu_timer_start(t), 0);
  ASSERT_TRUE(expiries.wait_for(1));
  std::this_thread::sleep_for(200ms);
  std::lock_guard lock(expiries.mutex);
  EXPECT_EQ(expiries.count, 1);
  EXPECT_GE(expiries.last_ms - started, 150);
  EXPECT_FALSE(pthread_equal(expiries.last_thread, pthread_self()));
  zu_timer_destroy(&t);
}

// The shortest delays arm the timer too: only 0 s 0 ns disarms it.
TEST(Timer, OneNanosecondOrOneSecondFires) {
  const struct {
    int32_t sec, nsec;
  } delays[] = {{0, 1}, {1, 0}};
  for (const auto &delay : delays) {
    Expiries expiries;
    zu_timer *t = make_timer(expiries, delay.sec, delay.nsec);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(zu_timer_start(t), 0);
    EXPECT_TRUE(expiries.wait_for(1)) << delay.sec << " s " << delay.nsec << " ns";
    zu_timer_destroy(&t);
  }
}

// A POSIX timer as the kernel lists it.
struct KernelTimer {
  int clock = -1;
  int signal = -1;
};

// The process's POSIX timers as the kernel lists them, by id. False when the
// kernel does not list them.
bool kernel_timers(std::map<int, KernelTimer> *timers) {
  std::ifstream list("/proc/self/timers");
  if (!list) return false;
  timers->clear();
  int id = -1;
  std::string key;
  while (list >> key) {
    if (key == "ID:") list >> id;
    if (key == "ClockID:") list >> (*timers)[id].clock;
    if (key == "signal:") list >> (*timers)[id].signal;  // "62/<value>": the number only
  }
  return true;
}

// Suspend time counts: a timer on the monotonic clock would stop while the
// device sleeps. Its signal is the documented one, which a daemon must leave
// alone (an emulator lists its host's numbers).
TEST(Timer, RunsOnTheBootTimeClockWithItsDocumentedSignal) {
  std::map<int, KernelTimer> before;
  if (!kernel_timers(&before)) GTEST_SKIP() << "the kernel does not list the timers";
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 10, 0);
  ASSERT_NE(t, nullptr);
  std::map<int, KernelTimer> after;
  ASSERT_TRUE(kernel_timers(&after));
  zu_timer_destroy(&t);
  for (const auto &[id, timer] : before) after.erase(id);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after.begin()->second.clock, CLOCK_BOOTTIME);
  if (!zu::test::emulated()) {
    EXPECT_EQ(after.begin()->second.signal, SIGRTMAX - 2);
  }
}

TEST(Timer, GettimeTellsTimeLeft) {
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 10, 0);
  ASSERT_NE(t, nullptr);
  zu_timer_time left{-1, -1};
  zu_timer_gettime(&left, t);
  EXPECT_EQ(left.sec, 0);
  EXPECT_EQ(left.nsec, 0);

  ASSERT_EQ(zu_timer_start(t), 0);
  zu_timer_gettime(&left, t);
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
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 0, 300000000);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(zu_timer_start(t), 0);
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
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(expiries.seen(), 0);
  zu_timer_destroy(&zero);
  zu_timer_destroy(&stopped);
}

TEST(Timer, InvalidNanosecondsFailOnlyAtStart) {
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 0, 1000000000);
  ASSERT_NE(t, nullptr);
  errno = 0;
  EXPECT_EQ(zu_timer_start(t), -1);
  EXPECT_EQ(errno, EINVAL);
  zu_timer_destroy(&t);
}

// Each NULL gives its family's failure result and EINVAL; a NULL destroy
// does nothing.
TEST(Timer, NullArgumentsAreRefused) {
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 10, 0);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(errno_after([] { EXPECT_EQ(zu_timer_create(nullptr, 0, 0, 1000000), nullptr); }), EINVAL);
  EXPECT_EQ(errno_after([] { EXPECT_EQ(zu_timer_start(nullptr), -1); }), EINVAL);
  EXPECT_EQ(errno_after([] { EXPECT_EQ(zu_timer_stop(nullptr), -1); }), EINVAL);
  ASSERT_EQ(zu_timer_start(t), 0);
  zu_timer_time left{-1, -1};
  EXPECT_EQ(errno_after([&] { zu_timer_gettime(&left, nullptr); }), EINVAL);
  EXPECT_EQ(left.sec, 0);
  EXPECT_EQ(left.nsec, 0);
  EXPECT_EQ(errno_after([&] { zu_timer_gettime(nullptr, t); }), EINVAL);
  zu_timer *none = nullptr;
  EXPECT_EQ(zu_timer_destroy(&none), 0);
  EXPECT_EQ(zu_timer_destroy(nullptr), 0);
  zu_timer_gettime(&left, t);
  EXPECT_GE(left.sec, 9) << "a NULL call touched another timer";
  zu_timer_destroy(&t);
}

// A daemon that blocks a signal in its threads (to take it through
// signalfd) does not get it delivered on a callback thread.
TEST(Timer, CallbacksRunWithTheSignalMaskOfTheTimersCreator) {
  struct Seen {
    std::atomic<int> blocked{-1};
    static void run(uintptr_t arg) {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      reinterpret_cast<Seen *>(arg)->blocked.store(sigismember(&mask, SIGTERM) * 2 + sigismember(&mask, SIGUSR1));
    }
  } seen;
  sigset_t term, before;
  sigemptyset(&term);
  sigaddset(&term, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &term, &before);
  zu_timer *t = zu_timer_create(Seen::run, reinterpret_cast<uintptr_t>(&seen), 0, 1000000);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(zu_timer_start(t), 0);
  for (int i = 0; i < 500 && seen.blocked.load() < 0; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(seen.blocked.load(), 2) << "SIGTERM blocked as in the creator, SIGUSR1 not";
  zu_timer_destroy(&t);
}

// More timers than one chunk of the table holds: each calls its own
// callback once.
TEST(Timer, TimersOfSeveralChunksEachFireOnce) {
  if (zu::test::emulated()) GTEST_SKIP() << "the emulator holds no more than 32 POSIX timers a process";
  constexpr int kTimers = 600;
  std::vector<std::atomic<int>> calls(kTimers);
  auto count = [](uintptr_t arg) { reinterpret_cast<std::atomic<int> *>(arg)->fetch_add(1); };
  std::vector<zu_timer *> timers;
  for (std::atomic<int> &c : calls) {
    timers.push_back(zu_timer_create(count, reinterpret_cast<uintptr_t>(&c), 0, 20000000));
    ASSERT_NE(timers.back(), nullptr);
  }
  for (zu_timer *t : timers) ASSERT_EQ(zu_timer_start(t), 0);
  auto all_called = [&] {
    for (std::atomic<int> &c : calls) {
      if (c.load() == 0) return false;
    }
    return true;
  };
  for (int i = 0; i < 1000 && !all_called(); ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(50ms);
  for (int i = 0; i < kTimers; ++i) EXPECT_EQ(calls[i].load(), 1) << "timer " << i;
  for (zu_timer *&t : timers) zu_timer_destroy(&t);
}

size_t kernel_timer_count() {
  std::map<int, KernelTimer> timers;
  return kernel_timers(&timers) ? timers.size() : 0;
}

// Without memory, creates succeed while the table has slots and the first
// one that needs a new chunk gives NULL, leaving no system timer behind;
// with memory back, the next create makes the chunk.
TEST(Timer, NewChunkWithoutMemoryGivesNullAndLeavesNothing) {
  if (zu::test::emulated()) GTEST_SKIP() << "the emulator holds no more than 32 POSIX timers a process";
  Expiries expiries;
  zu_timer *first = make_timer(expiries, 10, 0);  // the notification thread runs
  ASSERT_NE(first, nullptr);
  size_t kernel_before = kernel_timer_count();
  std::vector<zu_timer *> timers;
  timers.reserve(1000);
  zu_timer *refused = nullptr;
  int error = 0;
  {
    zu::test::FailingAllocations no_memory(1, zu::test::FailMode::kFromNthOn);
    for (int i = 0; i < 1000; ++i) {
      errno = 0;
      zu_timer *t = make_timer(expiries, 10, 0);
      if (t == nullptr) {
        error = errno;
        break;
      }
      timers.push_back(t);
    }
    refused = make_timer(expiries, 10, 0);
  }
  EXPECT_LT(timers.size(), 1000u) << "no create needed memory";
  EXPECT_EQ(error, ENOMEM);
  EXPECT_EQ(refused, nullptr) << "the failed chunk was kept";
  if (kernel_before != 0) {
    EXPECT_EQ(kernel_timer_count(), kernel_before + timers.size());
  }
  zu_timer *next = make_timer(expiries, 0, 1000000);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(zu_timer_start(next), 0);
  EXPECT_TRUE(expiries.wait_for(1));
  zu_timer_destroy(&next);
  for (zu_timer *&t : timers) zu_timer_destroy(&t);
  zu_timer_destroy(&first);
}

// The system refuses a timer when no signal queue entry is left: the create
// gives NULL and hands its slot back, and the next create gets it.
TEST(Timer, RefusedCreateHandsItsSlotBack) {
  Expiries expiries;
  zu_timer *t = make_timer(expiries, 10, 0);
  ASSERT_NE(t, nullptr);
  zu_timer *freed = t;
  zu_timer_destroy(&t);
  rlimit pending;
  ASSERT_EQ(getrlimit(RLIMIT_SIGPENDING, &pending), 0);
  rlimit none = pending;
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_SIGPENDING, &none), 0);
  errno = 0;
  zu_timer *refused = make_timer(expiries, 10, 0);
  int error = errno;
  ASSERT_EQ(setrlimit(RLIMIT_SIGPENDING, &pending), 0);
  EXPECT_EQ(refused, nullptr);
  EXPECT_EQ(error, EAGAIN);
  zu_timer *next = make_timer(expiries, 10, 0);
  EXPECT_EQ(next, freed);
  zu_timer_destroy(&next);
}

}  // namespace
