// Timers in child processes: the parent's timers inherited through a fork,
// children forked while timers fire, and a child that can start no thread.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "expiring_timers.h"
#include "support/emulation.h"
#include "support/sanitizers.h"
#include "zu/util.h"

namespace {

using namespace std::chrono_literals;
using zu::test::errno_after;
using zu::test::exited_with_0;
using zu::test::Expiries;
using zu::test::SlowCallback;
using zu::test::start_slow_callback;
using zu::test::status_of_child;
using zu::test::status_within;

// The sanitizers' books of threads do not survive a fork of a process with
// threads: ThreadSanitizer stops a child that starts a thread whose
// identifier a parent's thread had, and the lock of AddressSanitizer's, when a
// parent's thread held it to start or end at the fork, stays held in the child.
#ifdef ZU_TSAN
#define ZU_SKIP_THREADS_IN_CHILDREN_UNDER_TSAN() GTEST_SKIP() << "ThreadSanitizer cannot start threads in the child of a multi-threaded fork"
#else
#define ZU_SKIP_THREADS_IN_CHILDREN_UNDER_TSAN() static_cast<void>(0)
#endif
// Under qemu-user (7.2) a forked child that creates a timer ends with 127.
#define ZU_SKIP_TIMERS_IN_CHILDREN_UNDER_EMULATION() \
  if (zu::test::emulated()) GTEST_SKIP() << "the emulator cannot create timers in a forked child"
#ifdef ZU_SANITIZED
#define ZU_SKIP_FORKS_WHILE_THREADS_START_UNDER_SANITIZERS() GTEST_SKIP() << "a sanitizer's lock on its threads may stay held in the child"
#else
#define ZU_SKIP_FORKS_WHILE_THREADS_START_UNDER_SANITIZERS() static_cast<void>(0)
#endif

// The exit status of the timer helper program run with words.
int helper_status(std::vector<std::string> words) {
  words.insert(words.begin(), ZU_TIMER_HELPER);
  std::vector<char *> argv;
  for (std::string &w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  return zu_fork_execvp_ext(nullptr, argv.data(), nullptr);
}

// Fresh processes fork while another thread makes their first timer, which
// starts the notification thread and the table: no child is left with a lock
// of the timers held for ever.
TEST(TimerChild, ForkWhileTheFirstTimerIsMadeLeavesTheChildWorking) {
  ZU_SKIP_TIMERS_IN_CHILDREN_UNDER_EMULATION();
  ZU_SKIP_FORKS_WHILE_THREADS_START_UNDER_SANITIZERS();
  EXPECT_EQ(helper_status({"fork-at-first-timer", "300"}), 0) << "a child hung or failed";
}

// A signal of the timers' number that no timer sent names no timer: the
// callback of a destroyed timer whose arming was due does not run.
TEST(TimerChild, SignalNotSentByATimerCallsNothingBack) {
  EXPECT_EQ(helper_status({"foreign-signal"}), 0);
}

// The child of a fork made while a callback runs has neither that callback
// nor the system timer: a destroy there returns at once.
TEST(TimerChild, DestroysATimerWhoseCallbackRunsInTheParent) {
  ZU_SKIP_TIMERS_IN_CHILDREN_UNDER_EMULATION();
  ZU_SKIP_THREADS_IN_CHILDREN_UNDER_TSAN();
  SlowCallback slow;
  zu_timer *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(start_slow_callback(slow, t));
  int status = status_of_child([&] {
    zu_timer_destroy(&t);
    Expiries expiries;
    zu_timer *fresh = expiries.timer(0, 1000000);
    ASSERT_NE(fresh, nullptr);
    ASSERT_EQ(zu_timer_start(fresh), 0);
    EXPECT_TRUE(expiries.wait_for(1));
    zu_timer_destroy(&fresh);
    EXPECT_FALSE(slow.ended.load());
  });
  EXPECT_TRUE(exited_with_0(status)) << "status " << status;
  zu_timer_destroy(&t);
}

// A child forked while the parent has idle callback threads has none of
// them: the expiries of its timers, due together, start threads of its own.
TEST(TimerChild, ChildOfAParentWithIdleCallbackThreadsCallsBack) {
  ZU_SKIP_TIMERS_IN_CHILDREN_UNDER_EMULATION();
  ZU_SKIP_THREADS_IN_CHILDREN_UNDER_TSAN();
  Expiries warm;
  std::vector<zu_timer *> warming;
  for (int i = 0; i < 8; ++i) {
    warming.push_back(warm.timer(0, 1000000));
    ASSERT_NE(warming.back(), nullptr);
    ASSERT_EQ(zu_timer_start(warming.back()), 0);
  }
  ASSERT_TRUE(warm.wait_for(8));
  for (zu_timer *&t : warming) zu_timer_destroy(&t);
  std::this_thread::sleep_for(20ms);  // their threads wait idle
  int status = status_of_child([] {
    Expiries own;
    std::vector<zu_timer *> timers;
    for (int i = 0; i < 8; ++i) {
      timers.push_back(own.timer(0, 1000000));
      ASSERT_NE(timers.back(), nullptr);
      ASSERT_EQ(zu_timer_start(timers.back()), 0);
    }
    EXPECT_TRUE(own.wait_for(8)) << own.seen() << " of 8 called back";
    for (zu_timer *&t : timers) zu_timer_destroy(&t);
  });
  EXPECT_TRUE(exited_with_0(status)) << "status " << status;
}

// In a child, the parent's handles name no timer of the child: they fail
// with EINVAL, and their destroy leaves the child's own timers alone.
TEST(TimerChild, InheritedHandlesAreDeadAndLeaveTheChildsTimersAlone) {
  ZU_SKIP_TIMERS_IN_CHILDREN_UNDER_EMULATION();
  ZU_SKIP_THREADS_IN_CHILDREN_UNDER_TSAN();
  Expiries parents;
  zu_timer *armed = parents.timer(10, 0);
  zu_timer *idle = parents.timer(10, 0);
  ASSERT_NE(armed, nullptr);
  ASSERT_NE(idle, nullptr);
  ASSERT_EQ(zu_timer_start(armed), 0);
  int status = status_of_child([&] {
    Expiries own;
    zu_timer *first = own.timer(10, 0);
    zu_timer *second = own.timer(0, 200000000);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_EQ(zu_timer_start(first), 0);
    EXPECT_EQ(errno_after([&] { EXPECT_EQ(zu_timer_start(idle), -1); }), EINVAL);
    EXPECT_EQ(errno_after([&] { EXPECT_EQ(zu_timer_stop(armed), -1); }), EINVAL);
    zu_timer_time left{-1, -1};
    EXPECT_EQ(errno_after([&] { zu_timer_gettime(&left, armed); }), EINVAL);
    EXPECT_EQ(left.sec, 0);
    EXPECT_EQ(left.nsec, 0);
    EXPECT_EQ(zu_timer_destroy(&armed), 0);
    EXPECT_EQ(armed, nullptr);
    zu_timer_gettime(&left, first);
    EXPECT_GE(left.sec, 9) << "destroying an inherited handle deleted the child's first timer";
    ASSERT_EQ(zu_timer_start(second), 0);
    EXPECT_TRUE(own.wait_for(1));
    zu_timer_destroy(&idle);
    zu_timer_destroy(&first);
    zu_timer_destroy(&second);
    EXPECT_EQ(parents.seen(), 0);
  });
  EXPECT_TRUE(exited_with_0(status)) << "status " << status;
  zu_timer_time left;
  zu_timer_gettime(&left, armed);
  EXPECT_GE(left.sec, 9) << "the child changed the parent's timer";
  zu_timer_destroy(&armed);
  zu_timer_destroy(&idle);
}

// A callback that forks; the child destroys the timer whose callback it runs
// and ends with 0.
struct ForkingCallback {
  zu_timer *timer = nullptr;
  std::atomic<int> status{-2};

  static void run(uintptr_t arg) {
    auto *self = reinterpret_cast<ForkingCallback *>(arg);
    self->status.store(status_of_child([&] { zu_timer_destroy(&self->timer); }, 5s));
  }
};

TEST(TimerChild, ChildForkedInsideACallbackDestroysThatTimer) {
  ForkingCallback forking;
  forking.timer = zu_timer_create(ForkingCallback::run, reinterpret_cast<uintptr_t>(&forking), 0, 1000000);
  ASSERT_NE(forking.timer, nullptr);
  ASSERT_EQ(zu_timer_start(forking.timer), 0);
  for (int i = 0; i < 1000 && forking.status.load() == -2; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(exited_with_0(forking.status.load())) << "status " << forking.status.load();
  zu_timer_destroy(&forking.timer);
}

// A callback that destroys its own timer and then forks: the child's copy of
// the callback frees the record when it returns, and deletes no system timer,
// as the parent's id may name one of the child's. A first timer in a fresh
// child gets the id that the first timer of its parent had.
struct DestroyThenFork {
  zu_timer *timer = nullptr;
  std::atomic<int> status{-2};
  static Expiries *childs;  // the child's timer, set in the child alone
  static zu_timer *childs_timer;

  static void run(uintptr_t arg) {
    auto *self = reinterpret_cast<DestroyThenFork *>(arg);
    zu_timer_destroy(&self->timer);
    pid_t child = fork();
    if (child != 0) {
      self->status.store(child < 0 ? -1 : status_within(child, 10s));
      return;
    }
    // The child's first timer fires after this callback has returned.
    childs = new Expiries;
    childs_timer = childs->timer(0, 200000000);
    if (childs_timer == nullptr || zu_timer_start(childs_timer) != 0) _exit(1);
    std::thread([] { _exit(childs->wait_for(1) ? 0 : 1); }).detach();
  }
};
Expiries *DestroyThenFork::childs = nullptr;
zu_timer *DestroyThenFork::childs_timer = nullptr;

TEST(TimerChild, CallbackForkingAfterDestroyingItsTimerLeavesTheChildsTimersAlone) {
  ZU_SKIP_TIMERS_IN_CHILDREN_UNDER_EMULATION();
  ZU_SKIP_THREADS_IN_CHILDREN_UNDER_TSAN();
  int status = status_of_child([] {  // a process with no system timer yet
    DestroyThenFork forking;
    forking.timer = zu_timer_create(DestroyThenFork::run, reinterpret_cast<uintptr_t>(&forking), 0, 1000000);
    ASSERT_NE(forking.timer, nullptr);
    ASSERT_EQ(zu_timer_start(forking.timer), 0);
    for (int i = 0; i < 2000 && forking.status.load() == -2; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_TRUE(exited_with_0(forking.status.load())) << "status " << forking.status.load();
  }, 20s);
  EXPECT_TRUE(exited_with_0(status)) << "status " << status;
}

// A child forked while a timer's destroy left its record to the last holder
// (its own callback, still running) gets that record back as a free one.
TEST(TimerChild, RecordAwaitingItsLastHolderAtTheForkIsFreeInTheChild) {
  ZU_SKIP_TIMERS_IN_CHILDREN_UNDER_EMULATION();
  ZU_SKIP_THREADS_IN_CHILDREN_UNDER_TSAN();
  struct SelfDestroying {
    zu_timer *timer = nullptr;
    std::atomic<bool> destroyed{false};
    std::atomic<bool> leave{false};
    static void run(uintptr_t arg) {
      auto *self = reinterpret_cast<SelfDestroying *>(arg);
      zu_timer_destroy(&self->timer);
      self->destroyed.store(true);
      for (int i = 0; i < 1000 && !self->leave.load(); ++i) std::this_thread::sleep_for(10ms);
    }
  } self;
  self.timer = zu_timer_create(SelfDestroying::run, reinterpret_cast<uintptr_t>(&self), 0, 1000000);
  ASSERT_NE(self.timer, nullptr);
  void *record = self.timer;
  ASSERT_EQ(zu_timer_start(self.timer), 0);
  for (int i = 0; i < 500 && !self.destroyed.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(self.destroyed.load());
  int status = status_of_child([record] {
    Expiries expiries;
    zu_timer *t = expiries.timer(10, 0);
    EXPECT_EQ(static_cast<void *>(t), record) << "the record waiting for its callback stayed taken";
    zu_timer_destroy(&t);
  });
  self.leave.store(true);
  EXPECT_TRUE(exited_with_0(status)) << "status " << status;
}

// Timers whose callbacks create, start and destroy a timer and re-arm their
// own every millisecond, while children are forked one after the other: each
// child creates a timer, sees it fire and ends; none hangs.
std::atomic<bool> keep_firing{true};

void churn_and_rearm(uintptr_t arg) {
  if (!keep_firing.load()) return;
  zu_timer *t = zu_timer_create([](uintptr_t) {}, 0, 0, 500000);
  zu_timer_start(t);
  zu_timer_destroy(&t);
  zu_timer_start(*reinterpret_cast<zu_timer **>(arg));
}

TEST(TimerChild, ChildrenForkedWhileTimersFireCreateTimers) {
  ZU_SKIP_TIMERS_IN_CHILDREN_UNDER_EMULATION();
  ZU_SKIP_FORKS_WHILE_THREADS_START_UNDER_SANITIZERS();
  constexpr int kFiring = 8;
  zu_timer *firing[kFiring];
  for (zu_timer *&t : firing) {
    t = zu_timer_create(churn_and_rearm, reinterpret_cast<uintptr_t>(&t), 0, 1000000);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(zu_timer_start(t), 0);
  }
  // Hundreds of children, or as many as two seconds allow on a slow machine.
  auto end = std::chrono::steady_clock::now() + 2s;
  int children = 0;
  int failed = 0;
  for (; children < 300 && (children < 20 || std::chrono::steady_clock::now() < end); ++children) {
    int status = status_of_child(
        [] {
          Expiries own;
          zu_timer *t = own.timer(0, 1000000);
          if (t == nullptr || zu_timer_start(t) != 0 || !own.wait_for(1)) _exit(1);
          zu_timer_destroy(&t);
        },
        5s);
    if (!exited_with_0(status)) ++failed;
  }
  keep_firing.store(false);
  std::this_thread::sleep_for(20ms);
  for (zu_timer *&t : firing) zu_timer_destroy(&t);
  EXPECT_EQ(failed, 0) << failed << " of " << children << " children hung or failed";
}

// Limits the address space of this process to what it uses, and then starts
// threads that only wait until none can start any more: thread stacks that
// the C library keeps for reuse are taken too. False when the limit is not
// applied.
bool starve_threads() {
  long pages = 0;
  if (FILE *statm = fopen("/proc/self/statm", "r")) {
    if (fscanf(statm, "%ld", &pages) != 1) pages = 0;
    fclose(statm);
  }
  if (pages == 0) return false;
  rlim_t size = static_cast<rlim_t>(pages) * static_cast<rlim_t>(sysconf(_SC_PAGESIZE)) + (rlim_t{4} << 20);
  rlimit limit{size, size};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return false;
  auto wait_forever = [](void *) -> void * {
    for (;;) pause();
  };
  for (int i = 0; i < 1000; ++i) {
    pthread_t thread;
    if (pthread_create(&thread, nullptr, wait_forever, nullptr) != 0) return true;
    pthread_detach(thread);
  }
  return false;
}

// Why starve_threads cannot work here, or NULL.
const char *threads_cannot_be_starved() {
#ifdef ZU_SANITIZED
  return "sanitizers reserve address space up front";
#else
  return zu::test::address_limit_ignored() ? "the emulator does not apply a limit on the address space" : nullptr;
#endif
}

// A child where no callback thread can start: every armed timer still calls
// back once, on the notification thread.
TEST(TimerChild, EveryExpiryCallsBackWhenNoThreadCanStart) {
  if (const char *why = threads_cannot_be_starved()) GTEST_SKIP() << why;
  int status = status_of_child([] {
    constexpr int kTimers = 64;
    std::vector<std::atomic<int>> calls(kTimers);
    auto slow_count = [](uintptr_t arg) {
      std::this_thread::sleep_for(5ms);
      reinterpret_cast<std::atomic<int> *>(arg)->fetch_add(1);
    };
    std::vector<zu_timer *> timers;
    for (std::atomic<int> &c : calls) timers.push_back(zu_timer_create(slow_count, reinterpret_cast<uintptr_t>(&c), 0, 50000000));
    for (zu_timer *t : timers) ASSERT_NE(t, nullptr);
    ASSERT_TRUE(starve_threads()) << "threads could still start";
    for (zu_timer *t : timers) ASSERT_EQ(zu_timer_start(t), 0);
    int called = 0;
    for (int i = 0; i < 500 && called < kTimers; ++i) {
      std::this_thread::sleep_for(10ms);
      called = 0;
      for (std::atomic<int> &c : calls) called += c.load() == 1 ? 1 : 0;
    }
    EXPECT_EQ(called, kTimers);
  });
  EXPECT_TRUE(exited_with_0(status)) << "status " << status;
}

// Where no thread can start, callbacks run on the notification thread one at
// a time, and later expiries wait in the signal queue meanwhile. An expiry
// waiting there when a stop returns calls nothing back; when a restart
// returns, the timer calls back once, at the restart's due time.
enum class Then { kStop, kRestart };

void act_on_a_waiting_expiry(Then then) {
  if (const char *why = threads_cannot_be_starved()) GTEST_SKIP() << why;
  int status = status_of_child([then] {
    static std::atomic<bool> blocking{false};
    static std::atomic<bool> unblock{false};
    auto block = [](uintptr_t) {
      blocking.store(true);
      while (!unblock.load()) std::this_thread::sleep_for(1ms);
    };
    zu_timer *blocker = zu_timer_create(block, 0, 0, 1000000);
    Expiries expiries;
    zu_timer *t = expiries.timer(0, 50000000);
    ASSERT_NE(blocker, nullptr);
    ASSERT_NE(t, nullptr);
    ASSERT_TRUE(starve_threads()) << "threads could still start";
    ASSERT_EQ(zu_timer_start(blocker), 0);
    for (int i = 0; i < 500 && !blocking.load(); ++i) std::this_thread::sleep_for(10ms);
    ASSERT_TRUE(blocking.load());
    ASSERT_EQ(zu_timer_start(t), 0);
    zu_timer_time left{1, 0};
    for (int i = 0; i < 2000 && (left.sec != 0 || left.nsec != 0); ++i) {
      std::this_thread::sleep_for(1ms);
      zu_timer_gettime(&left, t);
    }
    ASSERT_TRUE(left.sec == 0 && left.nsec == 0) << "the timer did not expire";
    int64_t acted = zu::test::boottime_ms();
    ASSERT_EQ(then == Then::kStop ? zu_timer_stop(t) : zu_timer_start(t), 0);
    unblock.store(true);
    if (then == Then::kRestart) {
      EXPECT_TRUE(expiries.wait_for(1));
    }
    std::this_thread::sleep_for(150ms);
    std::lock_guard lock(expiries.mutex);
    EXPECT_EQ(expiries.count, then == Then::kStop ? 0 : 1);
    if (then == Then::kRestart) {
      EXPECT_GE(expiries.last_ms - acted, 50);
    }
  });
  EXPECT_TRUE(exited_with_0(status)) << "status " << status;
}

TEST(TimerChild, StopPreventsAnExpiryAlreadyOnItsWay) { act_on_a_waiting_expiry(Then::kStop); }

TEST(TimerChild, RestartRacingAnExpiryFiresOnceAtTheNewDueTime) { act_on_a_waiting_expiry(Then::kRestart); }

// Where no thread can start, a callback runs on the notification thread with
// its creator's mask but the timers' signal blocked, and what it does to the
// mask is undone when it returns: an expiry due while a later callback runs
// there waits for it, and does not end the process.
TEST(TimerChild, CallbacksOnTheNotificationThreadHaveTheCreatorsMask) {
  if (const char *why = threads_cannot_be_starved()) GTEST_SKIP() << why;
  int status = status_of_child([] {
    static std::atomic<int> blocked{-1};
    static Expiries later;
    static zu_timer *later_timer = nullptr;
    auto unblock_all = [](uintptr_t) {
      sigset_t mask;
      pthread_sigmask(SIG_BLOCK, nullptr, &mask);
      blocked.store(sigismember(&mask, SIGTERM) * 4 + sigismember(&mask, SIGUSR1) * 2 +
                    sigismember(&mask, SIGRTMAX - 2));
      sigemptyset(&mask);
      pthread_sigmask(SIG_SETMASK, &mask, nullptr);
    };
    // Starts the later timer and returns once it has expired.
    auto outlast_an_expiry = [](uintptr_t) {
      if (zu_timer_start(later_timer) != 0) return;
      zu_timer_time left{1, 0};
      for (int i = 0; i < 2000 && (left.sec != 0 || left.nsec != 0); ++i) {
        std::this_thread::sleep_for(1ms);
        zu_timer_gettime(&left, later_timer);
      }
    };
    sigset_t term;
    sigemptyset(&term);
    sigaddset(&term, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &term, nullptr);
    zu_timer *unblocking = zu_timer_create(unblock_all, 0, 0, 1000000);
    zu_timer *outlasting = zu_timer_create(outlast_an_expiry, 0, 0, 1000000);
    later_timer = later.timer(0, 1000000);
    ASSERT_NE(unblocking, nullptr);
    ASSERT_NE(outlasting, nullptr);
    ASSERT_NE(later_timer, nullptr);
    ASSERT_TRUE(starve_threads()) << "threads could still start";
    ASSERT_EQ(zu_timer_start(unblocking), 0);
    for (int i = 0; i < 500 && blocked.load() < 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(blocked.load(), 5) << "SIGTERM blocked as in the creator, SIGUSR1 not, the timers' signal blocked";
    ASSERT_EQ(zu_timer_start(outlasting), 0);
    EXPECT_TRUE(later.wait_for(1));
  });
  EXPECT_TRUE(exited_with_0(status)) << "status " << status;
}

}  // namespace
