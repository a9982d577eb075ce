// Who may still touch a timer: the expiries and callbacks that hold it, and
// the destroy that waits for them and leaves the release to the last one.
#pragma once

#include <cstdint>

#include "timer/timer_slots.h"

namespace zu::timers {

// The bits of zu_timer::holds: the count of holders, and three flags above it.
constexpr uint32_t kHoldCount = (uint32_t{1} << 28) - 1;
// A destroy sleeps on the word until the count falls.
constexpr uint32_t kDestroyWaits = uint32_t{1} << 31;
// A destroy called from a callback of another timer has begun.
constexpr uint32_t kDestroyedFromCallback = uint32_t{1} << 30;
// The timer is destroyed: the holder that ends the last hold releases the slot.
constexpr uint32_t kReleaseWhenIdle = uint32_t{1} << 29;

// Takes a hold on slot for an expiry, before its token is compared: a
// destroy that clears the token next sees the hold and waits for it.
void take_hold(zu_timer *slot);
// Ends a hold; the last one of a destroyed timer releases it.
void end_hold(zu_timer *slot);

// The destroy of t once its token is cleared: waits until no callback of t
// runs, except the calling one when called from t's own callback, or from a
// callback whose own timer a callback is destroying at the same time (two
// callbacks destroying each other's timers: one waits, the other returns).
// Then deletes the system timer and releases the slot, or leaves both to the
// last hold.
void destroy_when_idle(zu_timer *t);

}  // namespace zu::timers
