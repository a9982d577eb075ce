// The callback threads: kept after their callback, idle for a while, and
// given the next expiry, so that a burst of expiries does not start a thread
// for each one.
#pragma once

#include "timer/timer_slots.h"

namespace zu::timers {

// Hands the expiry of t, which the caller holds, to an idle callback thread,
// or to a new one when none is idle, never to a thread that runs a callback;
// that thread runs it with the creator's signal mask and ends the hold. False
// when no thread can be started: the caller keeps the hold.
bool hand_to_callback_thread(zu_timer *t);

}  // namespace zu::timers
