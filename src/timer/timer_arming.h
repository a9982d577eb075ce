// A timer's arming word: (due time << 1) | armed. Starts and stops write it,
// an expiry claims it. The due time of every start is later than that of the
// one before, so each start gives a word never seen before, and an expiry
// that judged one arming cannot claim another.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ctime>

#include "timer/timer_slots.h"

namespace zu::timers {

constexpr int64_t kNsPerSecond = 1000000000;

inline int64_t boottime_ns() {
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec;
}

// Arms t from due_ns on (armed), or disarms it; starts and stops may meet an
// expiry clearing the armed bit, so the word is replaced whatever it holds.
inline void set_arming(zu_timer *t, bool armed, int64_t due_ns) {
  uint64_t seen = t->arming.load(std::memory_order_relaxed);
  uint64_t next;
  do {
    uint64_t due = armed ? std::max(static_cast<uint64_t>(std::max<int64_t>(due_ns, 0)), (seen >> 1) + 1) : seen >> 1;
    next = (due << 1) | (armed ? 1 : 0);
  } while (!t->arming.compare_exchange_weak(seen, next, std::memory_order_release, std::memory_order_relaxed));
}

// Whether an arming word is armed and due now.
inline bool due(uint64_t word) { return (word & 1) != 0 && static_cast<uint64_t>(boottime_ns()) >= (word >> 1); }

// Whether t is armed and due, leaving the arming to a later claim.
inline bool arming_due(const zu_timer *t) { return due(t->arming.load(std::memory_order_acquire)); }

// Takes the current arming of t for an expiry, when t is armed and the arming
// is due, in one step with the starts and stops that replace it: of a claim
// and a stop, the one that comes first wins. A late expiry of an earlier
// arming finds t disarmed or not yet due.
inline bool claim_due_arming(zu_timer *t) {
  uint64_t seen = t->arming.load(std::memory_order_acquire);
  return due(seen) && t->arming.compare_exchange_strong(seen, seen & ~uint64_t{1}, std::memory_order_acq_rel);
}

}  // namespace zu::timers
