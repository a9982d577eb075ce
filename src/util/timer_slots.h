// The table of timer records. A record is a slot that lives as long as the
// process and is recycled from one timer to the next: a late notification
// may still read it after its timer is gone, and finds there that its token
// no longer matches.
#pragma once

#include <atomic>
#include <cstdint>
#include <ctime>

#include "zu/util.h"

struct zu_timer {
  timer_t id;
  int32_t sec;
  int32_t nsec;
  zu_timer_fn callback;
  uintptr_t arg;
  // The live timer's token (slot index and generation), the notification
  // value of its system timer; 0 while the slot is free or being destroyed.
  std::atomic<uintptr_t> token;
  // (number of starts and stops << 1) | 1 while armed. An expiry claims
  // the arming by clearing the low bit of the value it saw.
  std::atomic<uint32_t> arming;
  // Notifications past their first look at token, callbacks included;
  // a destroy waits until none is left, with the top bit set meanwhile.
  std::atomic<uint32_t> running;
  // CLOCK_BOOTTIME nanoseconds from which the current arming is due.
  std::atomic<int64_t> due_ns;
  // Owned by the table.
  uint32_t index;
  uint32_t next_free;
  uintptr_t generation;
};

namespace zu::timers {

// A free slot with a new token in *token, not yet published; NULL when the
// table is full or out of memory (errno set).
zu_timer *acquire_slot(uintptr_t *token);
// Hands a slot whose timer is gone back to the table.
void release_slot(zu_timer *slot);
// The slot a token names, or NULL for an index never handed out. The slot
// may hold another timer by now: compare the token.
zu_timer *find_slot(uintptr_t token);

// Marks the calling thread as running the callback of slot, until
// callback_ended; the forking thread's mark survives into a child.
void callback_began(zu_timer *slot);
// True when a destroy from inside the callback handed the slot's release to
// the notification that ran it.
bool callback_ended();
// True when the calling thread runs the callback of slot; the destroy then
// leaves the slot's release to that notification.
bool destroying_from_own_callback(zu_timer *slot);

}  // namespace zu::timers
