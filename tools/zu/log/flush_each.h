// zu log following a live input: each message on standard output at once.
#pragma once

#include "sink.h"
#include "standard_output.h"

namespace zu::tool {

// Hands everything to next, and standard output to the system after each
// message, so that a reader of the pipe sees it while the log goes on.
class FlushEach : public logread::LogSink {
 public:
  explicit FlushEach(logread::LogSink &next) : next_(next) {}
  void message(const logread::LogMessage &message) override {
    next_.message(message);
    flush_out();
  }
  void notice(const logread::LogNotice &notice) override { next_.notice(notice); }
  void segment(const logread::LogSegment &segment) override { next_.segment(segment); }
  void unreadable(const logread::LogUnreadable &unreadable) override { next_.unreadable(unreadable); }
  void process_name(const logread::LogProcessName &name) override { next_.process_name(name); }
  bool end() override { return next_.end(); }

 private:
  logread::LogSink &next_;
};

}  // namespace zu::tool
