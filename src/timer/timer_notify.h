// The library's timer notification thread: every timer signals it, and it
// hands each due expiry to a callback thread.
#pragma once

#include <sys/types.h>

namespace zu::timers {

// The signal of every timer, directed at the notification thread alone.
int notification_signal();
// The kernel thread id of the notification thread, which is started on the
// first call in a process (and again in a forked child); 0 with errno set
// when it cannot be started.
pid_t notification_thread();

}  // namespace zu::timers
