// zu log following a live input: each message handed to the system at once.
#pragma once

#include <cstdio>

#include "sink.h"

namespace zu::tool {

// Hands everything to next, and flushes out after each message, so that a
// reader of the pipe sees it while the log goes on.
class FlushEach : public logread::ForwardingSink {
 public:
  FlushEach(logread::LogSink &next, std::FILE *out) : ForwardingSink(next), out_(out) {}
  void message(const logread::LogMessage &message) override {
    ForwardingSink::message(message);
    std::fflush(out_);
  }

 private:
  std::FILE *out_;
};

}  // namespace zu::tool
