// Timers destroyed while they expire, and callbacks that outlive or destroy
// their own timer.
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "expiring_timers.h"
#include "support/sanitizers.h"
#include "zu/util.h"

namespace {

using namespace std::chrono_literals;
using zu::test::Expiries;
using zu::test::SlowCallback;
using zu::test::start_slow_callback;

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


// A 1 ms timer stopped at moments spread around its expiry: no callback
// begins once the stop has returned. A callback whose claim came just before
// the stop can still be descheduled before its first line, more so under
// ThreadSanitizer or on a loaded machine, and then looks late. So a batch of
// rounds with a late callback is run again: a stop that cannot cancel an
// unclaimed expiry is late in every batch (about one callback in forty was),
// a descheduled first line in one now and then. Under ThreadSanitizer a stop
// counts as returned 20 us after it did.
#ifdef ZU_TSAN
constexpr auto kClaimToFirstLine = 20us;
#else
constexpr auto kClaimToFirstLine = 0us;
#endif

struct StopRound {
  std::atomic<bool> stop_returned{false};
  std::atomic<bool> called{false};
  std::atomic<bool> late{false};

  static void run(uintptr_t arg) {
    auto *self = reinterpret_cast<StopRound *>(arg);
    self->late.store(self->stop_returned.load());
    self->called.store(true);
  }
};

struct StopBatch {
  int called = 0;
  int late = 0;
};

StopBatch stop_batch(int rounds) {
  std::vector<StopRound> batch(rounds);
  for (int r = 0; r < rounds; ++r) {
    zu_timer *t = zu_timer_create(StopRound::run, reinterpret_cast<uintptr_t>(&batch[r]), 0, 1000000);
    EXPECT_NE(t, nullptr);
    if (t == nullptr) break;
    EXPECT_EQ(zu_timer_start(t), 0);
    std::this_thread::sleep_for(std::chrono::microseconds(800 + r * 7 % 400));
    EXPECT_EQ(zu_timer_stop(t), 0);
    auto returned = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - returned < kClaimToFirstLine) {
    }
    batch[r].stop_returned.store(true);
    zu_timer_destroy(&t);  // waits for a callback on its way, so a late one shows
  }
  StopBatch result;
  for (StopRound &round : batch) {
    result.late += round.late.load() ? 1 : 0;
    result.called += round.called.load() ? 1 : 0;
  }
  return result;
}

TEST(TimerRace, NoCallbackBeginsOnceTheStopHasReturned) {
  // A few of these timers fire first, so that the first run of the path from
  // a claim to the callback on the thread that takes the expiries does not
  // come between a claim and the first line: under an emulator that first
  // run took 8 to 42 us, longer than a stop.
  for (int i = 0; i < 3; ++i) {
    StopRound warm;
    zu_timer *t = zu_timer_create(StopRound::run, reinterpret_cast<uintptr_t>(&warm), 0, 1000000);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(zu_timer_start(t), 0);
    for (int j = 0; j < 500 && !warm.called.load(); ++j) std::this_thread::sleep_for(1ms);
    zu_timer_destroy(&t);
  }
  constexpr int kBatches = 3;
  StopBatch batch;
  for (int b = 0; b < kBatches; ++b) {
    batch = stop_batch(1000);
    ASSERT_GT(batch.called, 0) << "every stop came before the expiry: nothing raced";
    if (batch.late == 0) return;
  }
  ADD_FAILURE() << "in each of " << kBatches << " batches a callback began after the stop had returned (the last: "
                << batch.late << " of " << batch.called << ")";
}

// A callback that re-arms its timer, destroys it and runs on while the new
// expiry arrives: the record is freed once, when the callback returns, so
// the next two timers get a record each.
TEST(TimerRace, ExpiryWhileASelfDestroyedCallbackRunsLeavesOneFreeRecord) {
  struct Rearming {
    zu_timer *timer = nullptr;
    std::atomic<bool> done{false};
    static void run(uintptr_t arg) {
      auto *self = reinterpret_cast<Rearming *>(arg);
      zu_timer_start(self->timer);
      zu_timer_destroy(&self->timer);
      std::this_thread::sleep_for(100ms);  // the 1 ms expiry is looked at meanwhile
      self->done.store(true);
    }
  } rearming;
  rearming.timer = zu_timer_create(Rearming::run, reinterpret_cast<uintptr_t>(&rearming), 0, 1000000);
  ASSERT_NE(rearming.timer, nullptr);
  void *freed = rearming.timer;
  ASSERT_EQ(zu_timer_start(rearming.timer), 0);
  for (int i = 0; i < 500 && !rearming.done.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(rearming.done.load());
  // The record is free once the callback has returned: the next create gets it.
  Expiries first, second;
  zu_timer *reused = nullptr;
  for (int i = 0; i < 5000 && reused != freed; ++i) {
    zu_timer_destroy(&reused);
    std::this_thread::sleep_for(1ms);
    reused = first.timer(0, 1000000);
    ASSERT_NE(reused, nullptr);
  }
  ASSERT_EQ(static_cast<void *>(reused), freed);
  zu_timer *other = second.timer(0, 1000000);
  ASSERT_NE(other, nullptr);
  EXPECT_NE(other, reused) << "two timers share one record";
  ASSERT_EQ(zu_timer_start(reused), 0);
  ASSERT_EQ(zu_timer_start(other), 0);
  EXPECT_TRUE(first.wait_for(1));
  EXPECT_TRUE(second.wait_for(1));
  zu_timer_destroy(&reused);
  if (other != reused) zu_timer_destroy(&other);
}

// Timers created while others are destroyed keep their system timers: the
// destroy deletes its system timer before its record can go to a new timer.
TEST(TimerRace, TimersMadeWhileOthersAreDestroyedKeepTheirSystemTimers) {
  auto end = std::chrono::steady_clock::now() + 1s;
  std::atomic<long> lost{0};
  std::atomic<long> made{0};
  std::vector<std::thread> workers;
  for (int w = 0; w < kWorkers; ++w) {
    workers.emplace_back([&] {
      for (int i = 0; i < 200000 && std::chrono::steady_clock::now() < end; ++i) {
        Expiries never;
        zu_timer *t = never.timer(10, 0);
        if (t == nullptr) continue;
        zu_timer_time left{0, 0};
        if (zu_timer_start(t) == 0) zu_timer_gettime(&left, t);
        if (left.sec < 9) lost.fetch_add(1);
        made.fetch_add(1);
        zu_timer_destroy(&t);
      }
    });
  }
  for (std::thread &w : workers) w.join();
  EXPECT_EQ(lost.load(), 0) << lost.load() << " of " << made.load() << " timers lost their system timer";
}

TEST(TimerRace, DestroyWaitsForTheRunningCallback) {
  SlowCallback slow;
  zu_timer *t = nullptr;
  ASSERT_NO_FATAL_FAILURE(start_slow_callback(slow, t));
  EXPECT_EQ(zu_timer_destroy(&t), 0);
  EXPECT_TRUE(slow.ended.load());
}

// A callback that re-arms its timer once and destroys it on the second expiry.
struct SelfDestroying {
  zu_timer *timer = nullptr;
  void *timer_address = nullptr;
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
  SelfDestroying self;
  self.timer = zu_timer_create(SelfDestroying::run, reinterpret_cast<uintptr_t>(&self), 0, 20000000);
  ASSERT_NE(self.timer, nullptr);
  self.timer_address = self.timer;
  ASSERT_EQ(zu_timer_start(self.timer), 0);
  for (int i = 0; i < 500 && !self.destroyed.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(self.destroyed.load());
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(self.calls.load(), 2);

  // The next create gets the destroyed timer's slot, and it and a second new
  // timer each call their own callback once.
  void *freed = self.timer_address;
  Expiries first, second;
  zu_timer *reused = first.timer(0, 1000000);
  zu_timer *other = second.timer(0, 1000000);
  ASSERT_NE(reused, nullptr);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(static_cast<void *>(reused), freed);
  ASSERT_EQ(zu_timer_start(reused), 0);
  ASSERT_EQ(zu_timer_start(other), 0);
  EXPECT_TRUE(first.wait_for(1));
  EXPECT_TRUE(second.wait_for(1));
  std::this_thread::sleep_for(50ms);
  EXPECT_EQ(first.seen(), 1);
  EXPECT_EQ(second.seen(), 1);
  zu_timer_destroy(&reused);
  zu_timer_destroy(&other);
}

// A callback that destroys another timer, one that is not running, returns.
TEST(TimerRace, CallbackDestroysAnotherIdleTimer) {
  struct Destroyer {
    zu_timer *idle = nullptr;
    std::atomic<bool> returned{false};
    static void run(uintptr_t arg) {
      auto *self = reinterpret_cast<Destroyer *>(arg);
      zu_timer_destroy(&self->idle);
      self->returned.store(self->idle == nullptr);
    }
  } destroyer;
  Expiries never;
  destroyer.idle = never.timer(10, 0);
  ASSERT_NE(destroyer.idle, nullptr);
  zu_timer *t = zu_timer_create(Destroyer::run, reinterpret_cast<uintptr_t>(&destroyer), 0, 1000000);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(zu_timer_start(t), 0);
  for (int i = 0; i < 500 && !destroyer.returned.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(destroyer.returned.load()) << "the destroy in the callback did not return";
  zu_timer_destroy(&t);
}

// A callback that re-arms, queries and stops its own timer while a destroy
// waits for it reaches its own system timer: neither a deleted one nor one
// that a timer created meanwhile got in its place.
TEST(TimerRace, CallbackUsingItsTimerDuringTheDestroyReachesItsOwnSystemTimer) {
  struct Periodic {
    zu_timer *timer = nullptr;
    std::atomic<bool> began{false};
    std::atomic<int> started{1};
    std::atomic<int> stopped{1};
    static void run(uintptr_t arg) {
      auto *self = reinterpret_cast<Periodic *>(arg);
      self->began.store(true);
      std::this_thread::sleep_for(150ms);
      self->started.store(zu_timer_start(self->timer));
      zu_timer_time left;
      zu_timer_gettime(&left, self->timer);
      self->stopped.store(zu_timer_stop(self->timer));
    }
  } periodic;
  periodic.timer = zu_timer_create(Periodic::run, reinterpret_cast<uintptr_t>(&periodic), 0, 1000000);
  ASSERT_NE(periodic.timer, nullptr);
  ASSERT_EQ(zu_timer_start(periodic.timer), 0);
  for (int i = 0; i < 500 && !periodic.began.load(); ++i) std::this_thread::sleep_for(10ms);
  ASSERT_TRUE(periodic.began.load());
  std::thread destroyer([&] { zu_timer_destroy(&periodic.timer); });
  std::this_thread::sleep_for(50ms);
  Expiries other;
  zu_timer *next = other.timer(0, 100000000);
  ASSERT_NE(next, nullptr);
  ASSERT_EQ(zu_timer_start(next), 0);
  EXPECT_TRUE(other.wait_for(1)) << "the callback of the destroyed timer stopped another timer";
  destroyer.join();
  EXPECT_EQ(periodic.timer, nullptr);
  EXPECT_EQ(periodic.started.load(), 0) << "the callback's start reached a deleted system timer";
  EXPECT_EQ(periodic.stopped.load(), 0) << "the callback's stop reached a deleted system timer";
  zu_timer_destroy(&next);
}

// Two timers due together whose callbacks destroy each other's timer: no
// round deadlocks, and each timer calls back at most once.
struct Pair {
  std::mutex mutex;
  std::condition_variable changed;
  zu_timer *timers[2] = {nullptr, nullptr};
  int entered = 0;
  int returned = 0;
};

template <int kSelf>
void destroy_the_other(uintptr_t arg) {
  auto *pair = reinterpret_cast<Pair *>(arg);
  {
    std::lock_guard lock(pair->mutex);
    ++pair->entered;
  }
  zu_timer *other;
  {
    std::lock_guard lock(pair->mutex);
    other = pair->timers[1 - kSelf];
  }
  zu_timer_destroy(&other);
  std::lock_guard lock(pair->mutex);
  if (other == nullptr) pair->timers[1 - kSelf] = nullptr;
  ++pair->returned;
  pair->changed.notify_all();
}

TEST(TimerRace, CallbacksDestroyingEachOthersTimersDoNotDeadlock) {
  for (int round = 0; round < 200; ++round) {
    SCOPED_TRACE(testing::Message() << "round " << round);
    Pair pair;
    pair.timers[0] = zu_timer_create(destroy_the_other<0>, reinterpret_cast<uintptr_t>(&pair), 0, 1000000);
    pair.timers[1] = zu_timer_create(destroy_the_other<1>, reinterpret_cast<uintptr_t>(&pair), 0, 1000000);
    ASSERT_NE(pair.timers[0], nullptr);
    ASSERT_NE(pair.timers[1], nullptr);
    // The callbacks take the lock first, so neither destroys the other's
    // timer before both are started.
    std::unique_lock lock(pair.mutex);
    ASSERT_EQ(zu_timer_start(pair.timers[0]), 0);
    ASSERT_EQ(zu_timer_start(pair.timers[1]), 0);
    bool settled = pair.changed.wait_for(lock, 5s, [&] { return pair.returned >= 1 && pair.returned == pair.entered; });
    if (!settled) {
      ADD_FAILURE() << pair.entered << " callbacks began, " << pair.returned << " returned: deadlock";
      return;  // the stuck callbacks keep their timers
    }
    EXPECT_LE(pair.entered, 2);
    zu_timer *left[2] = {pair.timers[0], pair.timers[1]};
    lock.unlock();
    for (zu_timer *&t : left) zu_timer_destroy(&t);
  }
}

}  // namespace
