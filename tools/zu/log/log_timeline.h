// zu log's default output: one row per message.
#pragma once

#include <cstdio>
#include <string>

#include "sink.h"

namespace zu::tool {

// Rows on out of time, pid, channel, direction, type name and the fields in short
// (hidden ones as ***, texts in quotes with control characters as \xNN);
// with show_file, each row begins with the message's file. With colour,
// the direction and the outcome of answers are coloured with terminal
// escapes.
class TimelineSink : public logread::LogSink {
 public:
  explicit TimelineSink(std::FILE *out, bool show_file = false, bool colour = false)
      : out_(out), show_file_(show_file), colour_(colour) {}
  void message(const logread::LogMessage &message) override;
  // A row of its own: the entries of the library's process that the log dropped.
  void dropped(const logread::LogDropped &drop) override;

 private:
  std::FILE *out_;
  bool show_file_;
  bool colour_;
  std::string row_;
};

}  // namespace zu::tool
