// zu log's default output: one row per message on standard output.
#pragma once

#include <string>

#include "sink.h"

namespace zu::tool {

// Rows of time, pid, channel, direction, type name and the fields in short
// (hidden ones as ***, texts in quotes with control characters as \xNN).
class TimelineSink : public logread::LogSink {
 public:
  void message(const logread::LogMessage &message) override;

 private:
  std::string row_;
};

}  // namespace zu::tool
