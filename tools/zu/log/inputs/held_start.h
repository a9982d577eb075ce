// Holds the segment that starts a file until the file hands on something
// else, so that a member of a folder or zip in which nothing is found
// leaves no trace in the outputs (no band, no file in the page's list).
#pragma once

#include <optional>

#include "sink.h"

namespace zu::tool {

class HeldStart : public logread::ForwardingSink {
 public:
  explicit HeldStart(logread::LogSink &next) : ForwardingSink(next), next_(next) {}

  // Whether the start of the next file is held. A held start that nothing
  // followed is dropped when the next file starts.
  void hold_starts(bool hold) { hold_ = hold; }

  void message(const logread::LogMessage &message) override {
    release();
    next_.message(message);
  }
#define ZU_HELD_START_RELEASE(event, Record) \
  void event(const Record &record) override { \
    release();                                \
    next_.event(record);                      \
  }
  ZU_HELD_START_RELEASE(notice, logread::LogNotice)
  ZU_HELD_START_RELEASE(unreadable, logread::LogUnreadable)
  ZU_HELD_START_RELEASE(process_name, logread::LogProcessName)
#undef ZU_HELD_START_RELEASE
  void segment(const logread::LogSegment &segment) override {
    if (hold_ && logread::starts_file(segment.why)) {
      held_ = segment;
      return;
    }
    release();
    next_.segment(segment);
  }

 private:
  void release() {
    if (!held_) return;
    next_.segment(*held_);
    held_.reset();
  }

  logread::LogSink &next_;
  bool hold_ = false;
  std::optional<logread::LogSegment> held_;  // its file names a file still being read
};

}  // namespace zu::tool
