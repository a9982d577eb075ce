// What zu log says on standard error while it reads: each line it could
// not read, with its file and line number.
#pragma once

#include <cstdio>

#include "sink.h"

namespace zu::tool {

// Writes a line to out for each unreadable line; passes over the rest.
class UnreadableReport : public logread::LogSink {
 public:
  explicit UnreadableReport(std::FILE *out) : out_(out) {}
  void message(const logread::LogMessage &) override {}
  void unreadable(const logread::LogUnreadable &unreadable) override;

 private:
  std::FILE *out_;
};

}  // namespace zu::tool
