// Captures the Android log lines of a test through liblog's own logger hook.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "zu/log.h"

namespace zu::test {

struct LogLine {
  int priority;
  std::string tag;
  std::string text;
};

// While alive, every line that reaches liblog is recorded here (from any
// thread) instead of printed. The slots and the level are restored on exit.
class LogCapture {
 public:
  LogCapture();
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  std::vector<LogLine> lines() const;
  std::vector<std::string> texts() const;
  void clear();

  // Called by the installed logger.
  void record(int priority, const char *tag, const char *text);

 private:
  mutable std::mutex mutex_;
  std::vector<LogLine> lines_;
  zu_print_fn saved_slots_[4];
  uint32_t saved_level_;
  int saved_min_priority_;
};

}  // namespace zu::test
