/*
 * Turns one log entry into the text logcat would print: the constructor makes a liblog format
 * object, add changes it name by name, format lays an entry out with it, and the destructor frees
 * it.
 */
#include "logcat_format.h"

#include <log/logprint.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace zu::capture {

// threadtime, logcat's default, until another format is added.
LogcatFormat::LogcatFormat() : format_(android_log_format_new()) {
  android_log_setPrintFormat(format_, FORMAT_THREADTIME);
}

LogcatFormat::~LogcatFormat() { android_log_format_free(format_); }

bool LogcatFormat::add(const char *name) {
  AndroidLogPrintFormat chosen = android_log_formatFromString(name);
  // An unknown name comes back as FORMAT_OFF; returning here leaves format_ as it was.
  if (chosen == FORMAT_OFF) return false;
  android_log_setPrintFormat(format_, chosen);
  return true;
}

std::string LogcatFormat::format(int priority, const char *tag, const char *message, int64_t seconds,
                                 int32_t nanoseconds) const {
  AndroidLogEntry entry{};
  entry.tv_sec = static_cast<time_t>(seconds);
  entry.tv_nsec = nanoseconds;
  entry.priority = static_cast<android_LogPriority>(priority);
  entry.uid = static_cast<int32_t>(getuid());
  entry.pid = getpid();
  entry.tid = gettid();
  entry.tag = tag;
  entry.tagLen = std::strlen(tag);
  entry.message = message;
  entry.messageLen = std::strlen(message);
  char buffer[4096];
  size_t length = 0;
  char *line = android_log_formatLogLine(format_, buffer, sizeof buffer, &entry, &length);
  if (line == nullptr) return {};
  std::string text(line, length);
  // The formatter returns buffer when the line fits in it, otherwise a block from malloc that the
  // caller must free; text already holds its own copy.
  if (line != buffer) free(line);
  return text;
}

}  // namespace zu::capture
