// Running a timer's callback on the thread that took its expiry: the
// creator's signal mask, and the claim of the arming that comes before the
// call.
#pragma once

#include <csignal>
#include <cstdint>

#include "timer/timer_slots.h"

namespace zu::timers {

// Signals 1 to 64 blocked in the calling thread, as a bit set (signal n at
// bit n - 1); a timer's callbacks run with the mask of its creator.
uint64_t calling_thread_mask();
// The signal set of such a bit set.
sigset_t signal_set(uint64_t bits);

// Calls t back when t is live and the claim of its arming succeeds, so a
// stop that returned before the claim cancels the expiry. The caller holds t.
void call_back_if_due(zu_timer *t);

}  // namespace zu::timers
