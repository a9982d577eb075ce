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
  // (due time in CLOCK_BOOTTIME ns << 1) | 1 while armed (timer/timer_arming.h).
  std::atomic<uint64_t> arming;
  // The number of expiries past their first look at token, callbacks
  // included, and the flags of the holds (timer/timer_holds.h): while it is
  // not 0 the system timer and the slot stay.
  std::atomic<uint32_t> holds;
  // Signals 1 to 64 blocked in the thread that created the timer, the mask
  // its callbacks run with.
  uint64_t creator_mask;
  // Set in a forked child for every slot made before the fork: this process
  // has no system timer for it.
  bool inherited;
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

// Marks the calling thread as running the callback of slot (NULL: none);
// the forking thread's mark survives into a child.
void set_callback_slot(zu_timer *slot);
// The slot whose callback the calling thread runs, or NULL.
zu_timer *callback_slot();

}  // namespace zu::timers
