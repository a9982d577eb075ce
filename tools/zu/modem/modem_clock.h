// Times of a zu modem session on the real-time clock, as the daemon's
// preload library, the kernel's stamps on the channel and the log use them.
#pragma once

#include <cstdint>
#include <string>

namespace zu::tool::modem {

struct Stamp {
  int64_t seconds = 0;
  int32_t nanoseconds = 0;
};

Stamp now_stamp();
// The time as logcat's threadtime layout shows it: "12-25 09:26:53.015".
std::string stamp_text(Stamp stamp);
// to - from, in milliseconds.
double milliseconds_between(Stamp from, Stamp to);

// Where a row of the session comes from: when, and the daemon's thread
// (-1 when not known).
struct Origin {
  Stamp time = now_stamp();
  int tid = -1;
};

}  // namespace zu::tool::modem
