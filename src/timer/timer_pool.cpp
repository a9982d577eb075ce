// Callback threads are started by the notification thread with every signal
// blocked and default attributes. After each callback a thread puts itself at
// the head of the idle list and waits for the next expiry on a futex of its
// own; one that waits kIdleTime in vain takes itself off the list and ends.
// The notification thread takes the head of the list, so the threads that
// were idle longest are the ones that end. Each thread's record lives as long
// as the process and is reused by the next thread started, so a late wake of
// a thread that has ended touches no freed memory.
#include "timer/timer_pool.h"

#include <linux/futex.h>
#include <pthread.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <new>

#include "timer/timer_callback.h"
#include "timer/timer_holds.h"

namespace zu::timers {
namespace {

// How long a callback thread waits idle for another expiry before it ends.
constexpr int64_t kIdleTime = int64_t{5} * 1000000000;
// How long it looks for one before it sleeps: in runs side by side, the last
// of 10,000 timers due together called back 36 to 48 ms late without it, 17
// to 19 ms with it.
constexpr int64_t kSpinTime = 20000;

struct CallbackThread {
  // The expiry handed to the thread, taken by it; NULL while it waits.
  std::atomic<zu_timer *> job{nullptr};
  // 1 while the thread sleeps, or is about to, on this word.
  std::atomic<uint32_t> asleep{0};
  // The idle list, or the list of records free for a new thread.
  CallbackThread *prev = nullptr;
  CallbackThread *next = nullptr;
  // Every record made.
  CallbackThread *made_before = nullptr;
};

// Guards the lists; the fork handlers keep it free in a child.
pthread_mutex_t pool_mutex = PTHREAD_MUTEX_INITIALIZER;
CallbackThread *idle_head = nullptr;
CallbackThread *free_head = nullptr;
CallbackThread *last_made = nullptr;

// The record of the calling thread when it is a callback thread.
thread_local CallbackThread *own_record = nullptr;

void lock_pool() { pthread_mutex_lock(&pool_mutex); }
void unlock_pool() { pthread_mutex_unlock(&pool_mutex); }

// A child has none of the parent's callback threads: every record is free,
// except that of the forking thread when it is one, running a callback; it
// goes idle in the child when the callback returns.
void forget_in_child() {
  idle_head = nullptr;
  free_head = nullptr;
  for (CallbackThread *record = last_made; record != nullptr; record = record->made_before) {
    if (record == own_record) continue;
    record->job.store(nullptr, std::memory_order_relaxed);
    record->asleep.store(0, std::memory_order_relaxed);
    record->prev = nullptr;
    record->next = free_head;
    free_head = record;
  }
  unlock_pool();
}

// Set when the library is loaded, before any thread can hold pool_mutex: a
// fork between taking it and setting the handlers would leave it held in the
// child for ever.
const bool fork_handlers_set = pthread_atfork(lock_pool, unlock_pool, forget_in_child) == 0;

void futex_wait(std::atomic<uint32_t> *word, uint32_t value, int64_t timeout_ns) {
  timespec timeout{static_cast<time_t>(timeout_ns / 1000000000), static_cast<long>(timeout_ns % 1000000000)};
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAIT_PRIVATE, value, &timeout, nullptr, 0);
}

void futex_wake(std::atomic<uint32_t> *word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
}

int64_t monotonic_ns() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// With pool_mutex held.
void push_idle(CallbackThread *self) {
  self->prev = nullptr;
  self->next = idle_head;
  if (idle_head != nullptr) idle_head->prev = self;
  idle_head = self;
}

void unlink_idle(CallbackThread *self) {
  if (self->prev != nullptr) {
    self->prev->next = self->next;
  } else {
    idle_head = self->next;
  }
  if (self->next != nullptr) self->next->prev = self->prev;
}

// The idle thread at the head of the list, taken off it with t as its job:
// an idle thread whose wait runs out finds either a job or itself listed.
CallbackThread *give_to_idle(zu_timer *t) {
  lock_pool();
  CallbackThread *head = idle_head;
  if (head != nullptr) {
    unlink_idle(head);
    head->job.store(t, std::memory_order_seq_cst);
  }
  unlock_pool();
  return head;
}

// A free record, or a new one; NULL without memory.
CallbackThread *take_record() {
  lock_pool();
  CallbackThread *record = free_head;
  if (record != nullptr) free_head = record->next;
  unlock_pool();
  if (record != nullptr) return record;
  void *memory = malloc(sizeof(CallbackThread));
  if (memory == nullptr) return nullptr;
  record = new (memory) CallbackThread;
  lock_pool();
  record->made_before = last_made;
  last_made = record;
  unlock_pool();
  return record;
}

void give_back_record(CallbackThread *record) {
  lock_pool();
  record->next = free_head;
  free_head = record;
  unlock_pool();
}

// The creator's mask is set before every callback: a callback may have
// changed the thread's mask, which only a system call could tell, and asking
// costs as much as setting (about 100 ns here).
void run(zu_timer *t) {
  sigset_t creators = signal_set(t->creator_mask);
  pthread_sigmask(SIG_SETMASK, &creators, nullptr);
  call_back_if_due(t);
  end_hold(t);
}

void relax() {
#if defined(__x86_64__) || defined(__i386__)
  __builtin_ia32_pause();
#elif defined(__aarch64__) || defined(__arm__)
  __asm__ __volatile__("yield");
#endif
}

// The job handed to self before until_ns, looked for without sleeping; NULL
// when none came.
zu_timer *spin_for_job(CallbackThread *self, int64_t until_ns) {
  for (;;) {
    for (int i = 0; i < 32; ++i) {
      if (zu_timer *t = self->job.load(std::memory_order_acquire)) return t;
      relax();
    }
    if (monotonic_ns() >= until_ns) return nullptr;
  }
}

// The next expiry handed to the idle thread, or NULL when none came within
// kIdleTime and the thread is off the idle list. In a burst of expiries the
// next one comes within microseconds, so the thread looks for it kSpinTime
// before it sleeps: the notification thread then hands it over without a
// wake-up call.
zu_timer *next_job(CallbackThread *self) {
  lock_pool();
  push_idle(self);
  unlock_pool();
  zu_timer *t = spin_for_job(self, monotonic_ns() + kSpinTime);
  int64_t deadline = monotonic_ns() + kIdleTime;
  while (t == nullptr) {
    self->asleep.store(1, std::memory_order_seq_cst);
    if ((t = self->job.load(std::memory_order_seq_cst)) != nullptr) break;
    int64_t left = deadline - monotonic_ns();
    if (left <= 0) {
      lock_pool();
      t = self->job.load(std::memory_order_acquire);
      if (t == nullptr) unlink_idle(self);
      unlock_pool();
      break;
    }
    futex_wait(&self->asleep, 1, left);
    t = self->job.load(std::memory_order_acquire);
  }
  self->asleep.store(0, std::memory_order_relaxed);
  self->job.store(nullptr, std::memory_order_relaxed);
  return t;
}

void *callback_thread(void *record) {
  auto *self = static_cast<CallbackThread *>(record);
  own_record = self;
  zu_timer *t = self->job.load(std::memory_order_acquire);
  self->job.store(nullptr, std::memory_order_relaxed);
  while (t != nullptr) {
    run(t);
    t = next_job(self);
  }
  own_record = nullptr;
  give_back_record(self);
  return nullptr;
}

// The job was stored before the wake is looked at, and the thread marks
// itself asleep before it looks at the job the last time: one of the two
// sees the other's store.
void wake(CallbackThread *idle) {
  if (idle->asleep.exchange(0, std::memory_order_seq_cst) != 0) futex_wake(&idle->asleep);
}

bool start_with(zu_timer *t) {
  CallbackThread *record = take_record();
  if (record == nullptr) return false;
  record->job.store(t, std::memory_order_relaxed);
  pthread_t thread;
  if (pthread_create(&thread, nullptr, callback_thread, record) != 0) {
    record->job.store(nullptr, std::memory_order_relaxed);
    give_back_record(record);
    return false;
  }
  pthread_detach(thread);
  return true;
}

}  // namespace

bool hand_to_callback_thread(zu_timer *t) {
  if (!fork_handlers_set) return false;
  if (CallbackThread *idle = give_to_idle(t)) {
    wake(idle);
    return true;
  }
  return start_with(t);
}

}  // namespace zu::timers
