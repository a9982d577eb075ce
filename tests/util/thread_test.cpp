/*
 * Checks the C11-style threads interface of zu/thread.h: mutexes, condition variables, threads,
 * sleeping and thread-specific storage. Tests that need a second thread hand it a struct on the
 * test's stack; the worker writes its results there, and the test joins it before reading them or
 * letting the struct go. Timed calls take absolute deadlines, which deadline_after_ms builds.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <ctime>

#include "zu/thread.h"

namespace {

// Gives an absolute CLOCK_REALTIME time ms from now, in the past when ms is negative. The
// nanoseconds are brought back into 0 to 999999999 with a carry or borrow of one second: 20 ms
// after .990 s sums to 1010000000, so tv_sec gains 1 and tv_nsec becomes 10000000.
timespec deadline_after_ms(long ms) {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  long nsec = t.tv_nsec + ms % 1000 * 1000000;
  t.tv_sec += ms / 1000 + (nsec < 0 ? -1 : nsec / 1000000000);
  t.tv_nsec = (nsec + 1000000000) % 1000000000;
  return t;
}

TEST(Mutex, RecursiveAndPlain) {
  mtx_t m;
  // Other flags beside mtx_recursive do not take its effect away. The
  // owner's later locks are timed or tries, so that a mutex that is not
  // recursive fails them instead of blocking the test.
  for (int type : {int{mtx_recursive}, mtx_recursive | mtx_timed}) {
    SCOPED_TRACE(type);
    ASSERT_EQ(mtx_init(&m, type), thrd_success);
    EXPECT_EQ(mtx_lock(&m), thrd_success);
    timespec soon = deadline_after_ms(100);
    EXPECT_EQ(mtx_timedlock(&m, &soon), thrd_success);
    EXPECT_EQ(mtx_trylock(&m), thrd_success);
    // One unlock for each of the three locks; a recursive mutex is free only after the last.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(mtx_unlock(&m), thrd_success);
    mtx_destroy(&m);
  }

  ASSERT_EQ(mtx_init(&m, mtx_plain), thrd_success);
  EXPECT_EQ(mtx_lock(&m), thrd_success);
  EXPECT_EQ(mtx_trylock(&m), thrd_busy);  // not recursive: the owner cannot take it again
  EXPECT_EQ(mtx_unlock(&m), thrd_success);
  mtx_destroy(&m);
}

TEST(Mutex, TimedFlagHasNoEffect) {
  // The two flags share no bit, so asking for a timed mutex cannot make it recursive by accident.
  EXPECT_EQ(mtx_timed & mtx_recursive, 0);
  mtx_t m;
  ASSERT_EQ(mtx_init(&m, mtx_timed), thrd_success);
  EXPECT_EQ(mtx_lock(&m), thrd_success);
  // Still refused to its owner, just as with mtx_plain.
  EXPECT_EQ(mtx_trylock(&m), thrd_busy);
  EXPECT_EQ(mtx_unlock(&m), thrd_success);
  mtx_destroy(&m);
}

// Carries the mutex to the worker and its two results back. The main thread reads them after the
// join, so they need no lock of their own.
struct Held {
  mtx_t mutex;
  int trylock = -1;
  int timedlock = -1;
};

TEST(Mutex, HeldByAnotherThread) {
  Held held;
  ASSERT_EQ(mtx_init(&held.mutex, mtx_plain), thrd_success);
  ASSERT_EQ(mtx_lock(&held.mutex), thrd_success);
  thrd_t thread;
  ASSERT_EQ(thrd_create(
                &thread,
                [](void *arg) {
                  auto *h = static_cast<Held *>(arg);
                  h->trylock = mtx_trylock(&h->mutex);
                  // The deadline is already a second past, so the timed lock gives up at once. The
                  // main thread keeps the mutex until after the join, so a lock without a deadline
                  // would hang both threads.
                  timespec past = deadline_after_ms(-1000);
                  h->timedlock = mtx_timedlock(&h->mutex, &past);
                  return 0;
                },
                &held),
            thrd_success);
  ASSERT_EQ(thrd_join(thread, nullptr), thrd_success);
  EXPECT_EQ(held.trylock, thrd_busy);
  EXPECT_EQ(held.timedlock, thrd_timedout);
  EXPECT_EQ(mtx_unlock(&held.mutex), thrd_success);
  // The worker's failed attempts left nothing behind: once released, the mutex can be taken again.
  EXPECT_EQ(mtx_trylock(&held.mutex), thrd_success);
  EXPECT_EQ(mtx_unlock(&held.mutex), thrd_success);
  mtx_destroy(&held.mutex);
}

TEST(Condition, TimedWaitReachesDeadlineWithMutexHeld) {
  mtx_t m;
  cnd_t c;
  ASSERT_EQ(mtx_init(&m, mtx_plain), thrd_success);
  ASSERT_EQ(cnd_init(&c), thrd_success);
  ASSERT_EQ(mtx_lock(&m), thrd_success);
  timespec deadline = deadline_after_ms(20);
  EXPECT_EQ(cnd_timedwait(&c, &m, &deadline), thrd_timedout);
  EXPECT_EQ(mtx_trylock(&m), thrd_busy);  // held again by this thread
  EXPECT_EQ(mtx_unlock(&m), thrd_success);
  // Nobody is waiting now; waking no one still counts as success.
  EXPECT_EQ(cnd_signal(&c), thrd_success);
  EXPECT_EQ(cnd_broadcast(&c), thrd_success);
  cnd_destroy(&c);
  mtx_destroy(&m);
}

TEST(Condition, DeadlineOutOfRangeIsAnError) {
  mtx_t m;
  cnd_t c;
  ASSERT_EQ(mtx_init(&m, mtx_plain), thrd_success);
  ASSERT_EQ(cnd_init(&c), thrd_success);
  ASSERT_EQ(mtx_lock(&m), thrd_success);
  timespec deadline = deadline_after_ms(20);
  // One more than the largest valid nanosecond count, 999999999. This must be reported as an
  // error, not as a timeout.
  deadline.tv_nsec = 1000000000;
  EXPECT_EQ(cnd_timedwait(&c, &m, &deadline), thrd_error);
  EXPECT_EQ(mtx_unlock(&m), thrd_success);
  cnd_destroy(&c);
  mtx_destroy(&m);
}

// ready is read and written under the mutex; cond only announces that it changed.
struct Handshake {
  mtx_t mutex;
  cnd_t cond;
  bool ready = false;
};

TEST(Condition, WaitIsWokenBySignal) {
  Handshake h;
  ASSERT_EQ(mtx_init(&h.mutex, mtx_plain), thrd_success);
  ASSERT_EQ(cnd_init(&h.cond), thrd_success);
  thrd_t thread;
  ASSERT_EQ(thrd_create(
                &thread,
                [](void *arg) {
                  auto *s = static_cast<Handshake *>(arg);
                  mtx_lock(&s->mutex);
                  s->ready = true;
                  cnd_signal(&s->cond);
                  mtx_unlock(&s->mutex);
                  return 0;
                },
                &h),
            thrd_success);
  // The worker may signal before this thread waits, and a signal without a waiter is lost. Testing
  // ready under the mutex covers that order, and the loop also covers a wakeup without a signal.
  ASSERT_EQ(mtx_lock(&h.mutex), thrd_success);
  while (!h.ready) ASSERT_EQ(cnd_wait(&h.cond, &h.mutex), thrd_success);
  mtx_unlock(&h.mutex);
  thrd_join(thread, nullptr);
  cnd_destroy(&h.cond);
  mtx_destroy(&h.mutex);
}

// Shared by both waiters and guarded by mutex: waiting counts arrivals and hands out slots in
// results, and go is the condition waited for.
struct Waiters {
  mtx_t mutex;
  cnd_t cond;
  int waiting = 0;
  bool go = false;
  int results[2] = {-1, -1};
};

// Both threads wait before the one broadcast, each with a deadline far
// away: a broadcast that woke only one would leave the other to time out.
TEST(Condition, BroadcastWakesEveryTimedWaiter) {
  Waiters w;
  ASSERT_EQ(mtx_init(&w.mutex, mtx_plain), thrd_success);
  ASSERT_EQ(cnd_init(&w.cond), thrd_success);
  auto wait_for_go = [](void *arg) {
    auto *s = static_cast<Waiters *>(arg);
    timespec deadline = deadline_after_ms(5000);
    mtx_lock(&s->mutex);
    // The count before the increment is this thread's slot, 0 or 1. The mutex keeps the two from
    // taking the same one, and is not released again until the wait itself.
    int *result = &s->results[s->waiting++];
    *result = thrd_success;
    while (!s->go && *result == thrd_success) *result = cnd_timedwait(&s->cond, &s->mutex, &deadline);
    mtx_unlock(&s->mutex);
    return 0;
  };
  thrd_t threads[2];
  for (thrd_t &t : threads) ASSERT_EQ(thrd_create(&t, wait_for_go, &w), thrd_success);
  // Once both have counted themselves under the mutex, both are waiting.
  ASSERT_EQ(mtx_lock(&w.mutex), thrd_success);
  while (w.waiting < 2) {
    // Released on each round, or the waiters could never get in to count themselves.
    mtx_unlock(&w.mutex);
    thrd_yield();
    mtx_lock(&w.mutex);
  }
  w.go = true;
  EXPECT_EQ(cnd_broadcast(&w.cond), thrd_success);
  mtx_unlock(&w.mutex);
  // Both must have ended before the results are read and the condition and mutex are destroyed.
  for (thrd_t t : threads) thrd_join(t, nullptr);
  EXPECT_EQ(w.results[0], thrd_success);
  EXPECT_EQ(w.results[1], thrd_success);
  cnd_destroy(&w.cond);
  mtx_destroy(&w.mutex);
}

TEST(Thread, JoinDeliversResult) {
  thrd_t thread;
  ASSERT_EQ(thrd_create(&thread, [](void *) { return 7; }, nullptr), thrd_success);
  int result = 0;
  EXPECT_EQ(thrd_join(thread, &result), thrd_success);
  EXPECT_EQ(result, 7);

  // A null result pointer joins the thread and drops its value.
  ASSERT_EQ(thrd_create(&thread, [](void *) { return 7; }, nullptr), thrd_success);
  EXPECT_EQ(thrd_join(thread, nullptr), thrd_success);

  ASSERT_EQ(thrd_create(
                &thread,
                [](void *) -> int {
                  // The value given to thrd_exit reaches the join like a returned one. With no
                  // return statement, the lambda has to name its int result itself.
                  thrd_exit(5);
                },
                nullptr),
            thrd_success);
  EXPECT_EQ(thrd_join(thread, &result), thrd_success);
  EXPECT_EQ(result, 5);
}

TEST(Thread, IdentityAndDetach) {
  thrd_t self = thrd_current();
  EXPECT_NE(thrd_equal(self, thrd_current()), 0);
  thrd_t thread;
  ASSERT_EQ(thrd_create(&thread, [](void *) { return 0; }, nullptr), thrd_success);
  // Compared before the detach, while the thread's identity is sure to be valid.
  EXPECT_EQ(thrd_equal(self, thread), 0);
  EXPECT_EQ(thrd_detach(thread), thrd_success);
  thrd_yield();
}

TEST(Thread, SleepResults) {
  timespec short_nap{0, 1000000};
  EXPECT_EQ(thrd_sleep(&short_nap, nullptr), 0);
  // Nanoseconds out of range: an error other than an interruption, hence -2 and not -1.
  timespec invalid{0, 1000000000};
  EXPECT_EQ(thrd_sleep(&invalid, nullptr), -2);
}

TEST(Thread, SleepInterruptedBySignalGivesRemainingTime) {
  struct sigaction action {};
  // The handler does nothing but has to exist: by default SIGUSR1 would end the whole process.
  action.sa_handler = [](int) {};
  struct sigaction previous {};
  sigaction(SIGUSR1, &action, &previous);
  struct Sleeper {
    thrd_t thread;
    int result = 99;
    timespec remaining{0, 0};
  } sleeper;
  ASSERT_EQ(thrd_create(
                &sleeper.thread,
                [](void *arg) {
                  auto *s = static_cast<Sleeper *>(arg);
                  timespec duration{5, 0};
                  s->result = thrd_sleep(&duration, &s->remaining);
                  return 0;
                },
                &sleeper),
            thrd_success);
  // Gives the sleeper 50 ms to fall asleep. A signal that came before its sleep began would not
  // interrupt it, and the result would be 0 after the full five seconds.
  timespec settle{0, 50000000};
  thrd_sleep(&settle, nullptr);
  pthread_kill(sleeper.thread, SIGUSR1);
  thrd_join(sleeper.thread, nullptr);
  // Restored only after the join, when the signal has been handled.
  sigaction(SIGUSR1, &previous, nullptr);
  EXPECT_EQ(sleeper.result, -1);
  EXPECT_GT(sleeper.remaining.tv_sec + sleeper.remaining.tv_nsec, 0);
  EXPECT_LE(sleeper.remaining.tv_sec, 5);
}

TEST(SpecificStorage, PerThreadValues) {
  tss_t key;
  // Static, because a destructor passed as a plain function pointer can capture nothing.
  static int destroyed = 0;
  ASSERT_EQ(tss_create(&key, [](void *) { ++destroyed; }), thrd_success);
  EXPECT_EQ(tss_get(key), nullptr);
  int here = 1;
  EXPECT_EQ(tss_set(key, &here), thrd_success);
  EXPECT_EQ(tss_get(key), &here);
  thrd_t thread;
  struct Arg {
    tss_t key;
    void *seen;
  } arg{key, &here};
  ASSERT_EQ(thrd_create(
                &thread,
                [](void *raw) {
                  auto *a = static_cast<Arg *>(raw);
                  a->seen = tss_get(a->key);
                  // Static, so the pointer handed to the destructor as the thread ends is still
                  // valid.
                  static int mine = 2;
                  tss_set(a->key, &mine);
                  return 0;
                },
                &arg),
            thrd_success);
  thrd_join(thread, nullptr);
  EXPECT_EQ(arg.seen, nullptr);
  // Only the worker's value was destroyed, when it ended; this thread still runs and keeps its
  // own.
  EXPECT_EQ(destroyed, 1);
  tss_delete(key);
}

}  // namespace
