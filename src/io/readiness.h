// The readiness wait of the socket receive.
#pragma once

#include <sys/time.h>

namespace zu::io {

// Waits until fd has data, an end of stream or an error pending, or until
// *timeout runs out, for any descriptor number; a signal handled meanwhile
// does not end the wait. Like Linux select, it writes the time that was left
// back into *timeout. Returns more than 0 when fd is
// ready, 0 when the time ran out, -1 with errno when the wait failed
// (EBADF for a descriptor that is not open, EINVAL for a negative time).
int wait_readable(int fd, timeval *timeout);

}  // namespace zu::io
