// Log sinks for tests that count allocations: what the test's own logger
// does never counts as an allocation of the library.
#pragma once

#include <string>
#include <vector>

#include "support/log_capture.h"

namespace zu::test {

// A LogCapture whose recording runs unarmed.
class ArmedLogCapture {
 public:
  ArmedLogCapture();
  std::vector<LogLine> lines() const { return capture_.lines(); }
  std::vector<std::string> texts() const { return capture_.texts(); }
  void clear() { capture_.clear(); }

 private:
  LogCapture capture_;
};

// Lines reach liblog's logger hook, which counts and drops them: the cost
// of a printed line without the cost of a log device. Restores the log
// settings on exit.
class NoOpLogger {
 public:
  NoOpLogger();
  // Lines that reached the logger since construction.
  int lines() const;

 private:
  LogCapture saved_settings_;
};

}  // namespace zu::test
