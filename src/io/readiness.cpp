// A select-like readiness wait built on ppoll, which has no limit on the
// descriptor number where select's set ends at 1024.
#include "io/readiness.h"

#include <poll.h>

#include <cerrno>
#include <ctime>
#include <limits>

namespace zu::io {
namespace {

constexpr long kUsPerSecond = 1000000;
constexpr long kNsPerUs = 1000;
constexpr long kNsPerSecond = 1000000000;

// The time of *t, its microseconds carried into seconds as select does,
// saturating at the largest time. tv_usec and tv_nsec differ in width where
// time_t is 64-bit on a 32-bit system; the remainder fits either.
timespec to_timespec(const timeval &t) {
  constexpr time_t kMaxSeconds = std::numeric_limits<time_t>::max();
  time_t carried = static_cast<time_t>(t.tv_usec / kUsPerSecond);
  time_t seconds = t.tv_sec > kMaxSeconds - carried ? kMaxSeconds : t.tv_sec + carried;
  return {seconds, static_cast<long>(t.tv_usec % kUsPerSecond) * kNsPerUs};
}

timespec now() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t;
}

// limit minus the time elapsed since start, or zero once it has passed.
timespec time_left(const timespec &limit, const timespec &start) {
  timespec end = now();
  long long elapsed_ns = (end.tv_sec - start.tv_sec) * static_cast<long long>(kNsPerSecond) + (end.tv_nsec - start.tv_nsec);
  time_t sec = limit.tv_sec - static_cast<time_t>(elapsed_ns / kNsPerSecond);
  long nsec = limit.tv_nsec - static_cast<long>(elapsed_ns % kNsPerSecond);
  if (nsec < 0) {
    nsec += kNsPerSecond;
    --sec;
  }
  if (sec < 0) return {0, 0};
  return {sec, nsec};
}

timeval to_timeval(const timespec &t) { return {t.tv_sec, static_cast<suseconds_t>(t.tv_nsec / kNsPerUs)}; }

}  // namespace

int wait_readable(int fd, timeval *timeout) {
  if (timeout->tv_sec < 0 || timeout->tv_usec < 0) {
    errno = EINVAL;
    return -1;
  }
  timespec limit = to_timespec(*timeout);
  timespec start = now();
  pollfd entry = {fd, POLLIN, 0};
  timespec left = limit;
  int ready;
  // A signal handled meanwhile ends the poll early; the wait goes on for the
  // time that is left. The times stay timespecs, the poll's own form, until
  // the one conversion back for the caller.
  while ((ready = ppoll(&entry, 1, &left, nullptr)) < 0 && errno == EINTR) {
    left = time_left(limit, start);
  }
  *timeout = to_timeval(time_left(limit, start));
  if (ready > 0 && (entry.revents & POLLNVAL)) {
    errno = EBADF;
    return -1;
  }
  return ready;
}

}  // namespace zu::io
