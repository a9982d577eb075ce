// Log entries as logcat prints them, through liblog's own formatter
// (android_log_formatLogLine), for entries that a liblog logger receives.
#pragma once

#include <log/logprint.h>

#include <ctime>
#include <string>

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
  // at time `when`; empty when the formatter fails.
  std::string format(int priority, const char *tag, const char *message, const timespec &when) const;

 private:
  AndroidLogFormat *format_;
};

}  // namespace zu::capture
