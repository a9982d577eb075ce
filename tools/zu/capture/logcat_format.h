// Log entries as logcat prints them, through liblog's own formatter
// (android_log_formatLogLine), for entries that a liblog logger receives.
#pragma once

#include <cstdint>
#include <string>

struct AndroidLogFormat_t;

namespace zu::capture {

// A logcat format with its modifiers, chosen by the names logcat -v takes.
class LogcatFormat {
 public:
  LogcatFormat();
  ~LogcatFormat();
  LogcatFormat(const LogcatFormat &) = delete;
  LogcatFormat &operator=(const LogcatFormat &) = delete;

  // Sets the format ("threadtime", the default, "brief", "long", ...) or adds
  // a modifier ("uid", "epoch", ...); false for a name logcat does not know.
  bool add(const char *name);

  // The text logcat prints for one entry of this process's calling thread
  // at seconds and nanoseconds since the epoch; empty when the formatter
  // fails. No time_t crosses here: this file is built with the time_t that
  // liblog was built with, its callers perhaps with another.
  std::string format(int priority, const char *tag, const char *message, int64_t seconds,
                     int32_t nanoseconds) const;

 private:
  AndroidLogFormat_t *format_;
};

}  // namespace zu::capture
