// The callback threads: a callback that blocks holds up no other timer, a
// storm of expiries calls every timer back once, and a reused thread runs
// each callback with its own creator's signal mask.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "expiring_timers.h"
#include "support/emulation.h"
#include "zu/util.h"

namespace {

using namespace std::chrono_literals;
using zu::test::Expiries;

// Callbacks that wait until the test opens the gate; the gate opens at the
// latest when it goes out of scope, so no callback is left waiting.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool open = false;
  int waiting = 0;

  static void wait(uintptr_t arg) {
    auto *self = reinterpret_cast<Gate *>(arg);
    std::unique_lock lock(self->mutex);
    ++self->waiting;
    self->changed.notify_all();
    self->changed.wait(lock, [&] { return self->open; });
    --self->waiting;
    self->changed.notify_all();
  }

  bool wait_for_waiting(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, 10s, [&] { return waiting >= n; });
  }

  void open_and_wait_until_empty() {
    std::unique_lock lock(mutex);
    open = true;
    changed.notify_all();
    changed.wait(lock, [&] { return waiting == 0; });
  }

  ~Gate() { open_and_wait_until_empty(); }
};

// Fewer timers than the 32 an emulator holds.
TEST(TimerPool, BlockedCallbacksHoldUpNoOtherTimer) {
  constexpr int kBlocked = 4;
  constexpr int kOthers = 20;
  Gate gate;
  std::vector<zu_timer *> blocked;
  for (int i = 0; i < kBlocked; ++i) {
    blocked.push_back(zu_timer_create(Gate::wait, reinterpret_cast<uintptr_t>(&gate), 0, 1000000));
    ASSERT_NE(blocked.back(), nullptr);
    ASSERT_EQ(zu_timer_start(blocked.back()), 0);
  }
  ASSERT_TRUE(gate.wait_for_waiting(kBlocked)) << "the blocking callbacks did not all begin";
  Expiries others;
  std::vector<zu_timer *> timers;
  for (int i = 0; i < kOthers; ++i) {
    timers.push_back(others.timer(0, 1000000));
    ASSERT_NE(timers.back(), nullptr);
    ASSERT_EQ(zu_timer_start(timers.back()), 0);
  }
  EXPECT_TRUE(others.wait_for(kOthers)) << others.seen() << " of " << kOthers << " called back behind blocked callbacks";
  gate.open_and_wait_until_empty();
  for (zu_timer *&t : timers) zu_timer_destroy(&t);
  for (zu_timer *&t : blocked) zu_timer_destroy(&t);
}

// 10,000 timers due at about the same moment: each calls back once.
TEST(TimerPool, StormOfExpiriesCallsEveryTimerBackOnce) {
  if (zu::test::emulated()) GTEST_SKIP() << "the emulator holds no more than 32 POSIX timers a process";
  constexpr int kTimers = 10000;
  std::vector<std::atomic<int>> calls(kTimers);
  auto count = [](uintptr_t arg) { reinterpret_cast<std::atomic<int> *>(arg)->fetch_add(1); };
  std::vector<zu_timer *> timers;
  for (std::atomic<int> &c : calls) {
    errno = 0;
    zu_timer *t = zu_timer_create(count, reinterpret_cast<uintptr_t>(&c), 0, 200000000);
    if (t == nullptr && errno == EAGAIN) {
      for (zu_timer *&made : timers) zu_timer_destroy(&made);
      GTEST_SKIP() << "the system has no signal queue entries left for " << kTimers << " timers";
    }
    ASSERT_NE(t, nullptr);
    timers.push_back(t);
  }
  for (zu_timer *t : timers) ASSERT_EQ(zu_timer_start(t), 0);
  auto callbacks = [&] {
    int sum = 0;
    for (std::atomic<int> &c : calls) sum += c.load();
    return sum;
  };
  for (int i = 0; i < 6000 && callbacks() < kTimers; ++i) std::this_thread::sleep_for(10ms);
  std::this_thread::sleep_for(50ms);  // a second call of any timer would land here
  int once = 0;
  for (std::atomic<int> &c : calls) once += c.load() == 1 ? 1 : 0;
  EXPECT_EQ(once, kTimers) << callbacks() << " callbacks in all";
  for (zu_timer *&t : timers) zu_timer_destroy(&t);
}

// Callbacks of timers whose creators block different signals, one after the
// other, so that later ones run on threads that earlier ones used. Each
// blocks SIGUSR2 in its thread once it has looked at its mask, which a later
// callback on that thread must not find.
struct MaskSeen {
  std::atomic<int> blocked{-1};  // SIGUSR1 blocked * 2 + SIGUSR2 blocked
  std::atomic<bool> reused{false};

  static thread_local int callbacks_on_this_thread;

  static void run(uintptr_t arg) {
    auto *self = reinterpret_cast<MaskSeen *>(arg);
    sigset_t mask;
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    self->reused.store(callbacks_on_this_thread++ > 0);
    sigset_t usr2;
    sigemptyset(&usr2);
    sigaddset(&usr2, SIGUSR2);
    pthread_sigmask(SIG_BLOCK, &usr2, nullptr);
    self->blocked.store(sigismember(&mask, SIGUSR1) * 2 + sigismember(&mask, SIGUSR2));
  }
};
thread_local int MaskSeen::callbacks_on_this_thread = 0;

// A timer made while the calling thread blocks SIGUSR1 or not.
zu_timer *timer_of_a_creator(MaskSeen *seen, bool usr1_blocked) {
  sigset_t usr1, before;
  sigemptyset(&usr1);
  sigaddset(&usr1, SIGUSR1);
  pthread_sigmask(usr1_blocked ? SIG_BLOCK : SIG_UNBLOCK, &usr1, &before);
  zu_timer *t = zu_timer_create(MaskSeen::run, reinterpret_cast<uintptr_t>(seen), 0, 1000000);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return t;
}

TEST(TimerPool, ReusedThreadRunsEachCallbackWithItsCreatorsMask) {
  constexpr int kRounds = 20;
  int reused = 0;
  for (int round = 0; round < kRounds; ++round) {
    bool usr1_blocked = round % 2 == 0;
    MaskSeen seen;
    zu_timer *t = timer_of_a_creator(&seen, usr1_blocked);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(zu_timer_start(t), 0);
    for (int i = 0; i < 500 && seen.blocked.load() < 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(seen.blocked.load(), usr1_blocked ? 2 : 0) << "round " << round << ": SIGUSR1 blocked as in the creator, SIGUSR2 not";
    zu_timer_destroy(&t);
    reused += seen.reused.load() ? 1 : 0;
    std::this_thread::sleep_for(20ms);  // the thread goes idle again
  }
  EXPECT_GT(reused, 0) << "no callback ran on a thread an earlier one used";
}

}  // namespace
