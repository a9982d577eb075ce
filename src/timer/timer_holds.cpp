// The holds of a timer record and its release. A destroy deletes the system
// timer only when nothing holds the record, so no callback of the timer can
// reach a deleted system timer, or one that a new timer got in its place.
#include "timer/timer_holds.h"

#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <ctime>

namespace zu::timers {
namespace {

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

// A raw futex rather than std::atomic::wait: the kDestroyWaits bit in the
// same word tells the end of a hold whether a destroy sleeps, so the usual
// end of a callback makes no system call, and nothing is kept beside the word.
void futex_wait(std::atomic<uint32_t> *word, uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void futex_wake_all(std::atomic<uint32_t> *word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

// The system timer goes first: its late signals then find the token of the
// next timer in the slot, or none.
void release(zu_timer *t) {
  if (!t->inherited) timer_delete(t->id);
  release_slot(t);
}

// Waits until no more than own holds of t are left: 1 for the caller's own
// when it runs t's callback, else 0.
void wait_for_holds(zu_timer *t, uint32_t own) {
  uint32_t seen = t->holds.fetch_or(kDestroyWaits, std::memory_order_seq_cst) | kDestroyWaits;
  while ((seen & kHoldCount) > own) {
    futex_wait(&t->holds, seen);
    seen = t->holds.load(std::memory_order_acquire);
  }
}

// Marks t as destroyed from a callback of another timer.
void mark_destroyed_from_a_callback(zu_timer *t) { t->holds.fetch_or(kDestroyedFromCallback, std::memory_order_seq_cst); }

// Whether a destroy of t from a callback of another timer has begun.
bool destroyed_from_a_callback(const zu_timer *t) {
  return (t->holds.load(std::memory_order_seq_cst) & kDestroyedFromCallback) != 0;
}

}  // namespace

void take_hold(zu_timer *slot) { slot->holds.fetch_add(1, std::memory_order_seq_cst); }

void end_hold(zu_timer *slot) {
  uint32_t seen = slot->holds.load(std::memory_order_relaxed);
  uint32_t next;
  do {
    next = seen - 1;
    if ((next & kHoldCount) == 0 && (next & kReleaseWhenIdle)) next &= ~(kReleaseWhenIdle | kDestroyedFromCallback);
  } while (!slot->holds.compare_exchange_weak(seen, next, std::memory_order_acq_rel, std::memory_order_relaxed));
  if (seen & kDestroyWaits) futex_wake_all(&slot->holds);
  if ((next & kHoldCount) == 0 && (seen & kReleaseWhenIdle)) release(slot);
}

void destroy_when_idle(zu_timer *t) {
  zu_timer *mine = callback_slot();
  uint32_t own = mine == t ? 1 : 0;
  // From the callback of another timer, mine: a callback destroying mine may
  // be waiting for the caller, which then must not wait. Each side marks the
  // other's word before it reads its own, so of two callbacks destroying
  // each other's timers at least one sees the other's mark.
  bool wait = !t->inherited;
  if (wait && mine != nullptr && mine != t) {
    mark_destroyed_from_a_callback(t);
    wait = !destroyed_from_a_callback(mine);
  }
  if (wait) wait_for_holds(t, own);
  uint32_t seen = t->holds.load(std::memory_order_acquire);
  uint32_t next;
  do {
    next = seen & ~kDestroyWaits;
    next = (next & kHoldCount) == 0 ? next & ~kDestroyedFromCallback : next | kReleaseWhenIdle;
  } while (!t->holds.compare_exchange_weak(seen, next, std::memory_order_acq_rel, std::memory_order_acquire));
  if ((next & kHoldCount) == 0) release(t);
}

}  // namespace zu::timers
