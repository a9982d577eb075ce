/*
 * Reads the real-time clock into a Stamp, and formats or subtracts such stamps.
 */
#include "modem_clock.h"

#include <ctime>

namespace zu::tool::modem {

Stamp now_stamp() {
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  return {static_cast<int64_t>(now.tv_sec), static_cast<int32_t>(now.tv_nsec)};
}

std::string stamp_text(Stamp stamp) {
  tm local{};
  time_t seconds = static_cast<time_t>(stamp.seconds);
  localtime_r(&seconds, &local);
  char text[32];
  size_t n = strftime(text, sizeof text, "%m-%d %H:%M:%S", &local);
  // Cuts rather than rounds: 15999999 ns shows as ".015".
  snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(stamp.nanoseconds / 1000000));
  return text;
}

double milliseconds_between(Stamp from, Stamp to) {
  // The nanosecond part may be negative: from 1.9 s to 2.1 s is 1000 - 800 = 200.
  return static_cast<double>(to.seconds - from.seconds) * 1e3 +
         static_cast<double>(to.nanoseconds - from.nanoseconds) / 1e6;
}

}  // namespace zu::tool::modem
