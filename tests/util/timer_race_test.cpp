// Timers destroyed while they expire, and callbacks that outlive or destroy
// their own timer.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <thread>
#include <vector>

#include "expiring_timers.h"
#include "zu/util.h"

namespace {

using namespace std::chrono_literals;

// The race runs this many seconds; ZU_TIMER_RACE_SECONDS sets another.
double race_seconds() {
  const char *text = getenv("ZU_TIMER_RACE_SECONDS");
  return text != nullptr ? atof(text) : 2.0;
}

constexpr int kWorkers = 8;

// A racing timer's argument names its worker, its round and whether it was
// ever started: (round << 4) | (worker << 1) | never_started.
uintptr_t race_arg(uint64_t round, int worker, bool never_started) {
  return static_cast<uintptr_t>(round << 4) | static_cast<uintptr_t>(worker << 1) | (never_started ? 1 : 0);
}

struct RaceCounts {
  std::atomic<uint64_t> destroyed_round[kWorkers] = {};  // last round whose destroy returned
  std::atomic<long> fired{0};
  std::atomic<long> after_destroy{0};
  std::atomic<long> never_started{0};
};
RaceCounts race;

void race_callback(uintptr_t arg) {
  int worker = static_cast<int>((arg >> 1) & (kWorkers - 1));
  uint64_t round = arg >> 4;
  if (arg & 1) {
    race.never_started.fetch_add(1);
  } else if (race.destroyed_round[worker].load(std::memory_order_acquire) >= round) {
    race.after_destroy.fetch_add(1);
  } else {
    race.fired.fetch_add(1);
  }
}

// Each round destroys a started timer at about its expiry, then at once
// creates a timer that it never starts and keeps through the next round, so
// a late expiry of the destroyed timer finds a new timer in its place.
void race_worker(int worker, std::chrono::steady_clock::time_point end) {
  zu_timer *idle = nullptr;
  for (uint64_t round = 1; std::chrono::steady_clock::now() < end; ++round) {
    auto delay = std::chrono::microseconds(200 + 50 * (round % 16));
    zu_timer *t = zu_timer_create(race_callback, race_arg(round, worker, false), 0,
                                  static_cast<int32_t>(std::chrono::nanoseconds(delay).count()));
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(zu_timer_start(t), 0);
    std::this_thread::sleep_for(delay);
    zu_timer_destroy(&t);
    race.destroyed_round[worker].store(round, std::memory_order_release);
    zu_timer_destroy(&idle);
    idle = zu_timer_create(race_callback, race_arg(round, worker, true), 0, 1000000);
    ASSERT_NE(idle, nullptr);
  }
  zu_timer_destroy(&idle);
}

TEST(TimerRace, NoCallbackAfterDestroyNorForATimerNeverStarted) {
  ZU_SKIP_EXPIRING_UNDER_TSAN();
  auto end = std::chrono::steady_clock::now() +
             std::chrono::duration_cast<std::chrono::steady_clock::duration>(std::chrono::duration<double>(race_seconds()));
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) workers.emplace_back(race_worker, w, end);
  for (std::thread &w : workers) w.join();
  std::this_thread::sleep_for(50ms);  // late expiries would land here
  EXPECT_EQ(race.after_destroy.load(), 0) << "callbacks began after their timer's destroy returned";
  EXPECT_EQ(race.never_started.load(), 0) << "callbacks ran for timers never started";
  EXPECT_GT(race.fired.load(), 0) << "no timer expired before its destroy: nothing raced";
}

// A callback that takes its time, and tells when it began and ended.
struct SlowCallback {
  std::atomic<bool> began{false};
  std::atomic<bool> ended{false};

  static void run(uintptr_t arg) {
    auto *self = reinterpret_cast<SlowCallback *>(arg);
    self->began.store(true);
    std::this_thread::sleep_for(200ms);
    self->ended.store(true);
  }
};

// Starts a 1 ms timer on slow and waits until its callback has begun.
void start_slow_callback(SlowCallback &slow, zu_timer *&t) {
  t = zu_timer_create(SlowCallback::run, reinterpret_cast<uintptr_t>(&slow), 0, 1000000);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(zu_timer_start(t), 0);
  for (int i = 0; i < 500 && !slow.began.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(slow.began.load());
}

TEST(TimerRace, DestroyWaitsForTheRunningCallback) {
  ZU_SKIP_EXPIRING_UNDER_TSAN();
  SlowCallback slow;
  zu_timer *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(start_slow_callback(slow, t));
  EXPECT_EQ(zu_timer_destroy(&t), 0);
  EXPECT_TRUE(slow.ended.load());
}

// The child of a fork made while a callback runs has neither that callback
// nor the system timer: a destroy there returns at once.
TEST(TimerRace, ForkedChildDestroysATimerWhoseCallbackRunsInTheParent) {
  ZU_SKIP_EXPIRING_UNDER_TSAN();
  SlowCallback slow;
  zu_timer *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(start_slow_callback(slow, t));
  pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    zu_timer_destroy(&t);
    zu_timer *fresh = zu_timer_create(SlowCallback::run, 0, 1, 0);
    _exit(fresh != nullptr && zu_timer_destroy(&fresh) == 0 && !slow.ended.load() ? 0 : 1);
  }
  int status = -1;
  for (int i = 0; i < 500 && waitpid(child, &status, WNOHANG) == 0; ++i) std::this_thread::sleep_for(10ms);
  if (!WIFEXITED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
  }
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "status " << status;
  zu_timer_destroy(&t);
}

// A callback that re-arms its timer once and destroys it on the second expiry.
struct SelfDestroying {
  zu_timer *timer = nullptr;
  std::atomic<int> calls{0};
  std::atomic<bool> destroyed{false};

  static void run(uintptr_t arg) {
    auto *self = reinterpret_cast<SelfDestroying *>(arg);
    if (self->calls.fetch_add(1) == 0) {
      zu_timer_start(self->timer);
      return;
    }
    zu_timer_destroy(&self->timer);
    self->destroyed.store(self->timer == nullptr);
  }
};

TEST(TimerRace, CallbackRearmsAndDestroysItsOwnTimer) {
  ZU_SKIP_EXPIRING_UNDER_TSAN();
  SelfDestroying self;
  self.timer = zu_timer_create(SelfDestroying::run, reinterpret_cast<uintptr_t>(&self), 0, 20000000);
  ASSERT_NE(self.timer, nullptr);
  ASSERT_EQ(zu_timer_start(self.timer), 0);
  for (int i = 0; i < 500 && !self.destroyed.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(self.destroyed.load());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(self.calls.load(), 2);

  // The slot of the destroyed timer serves a new one.
  SlowCallback slow;
  zu_timer *next = zu_timer_create(SlowCallback::run, reinterpret_cast<uintptr_t>(&slow), 0, 1000000);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(zu_timer_start(next), 0);
  for (int i = 0; i < 500 && !slow.ended.load(); ++i) std::this_thread::sleep_for(10ms);
  EXPECT_TRUE(slow.ended.load());
  zu_timer_destroy(&next);
}

}  // namespace
