// zu log --json: one JSON object per message (JSON Lines).
#pragma once

#include <cstdio>
#include <optional>
#include <string>

#include "sink.h"
#include "timestamp.h"

namespace zu::tool {

// Appends the object of one message to out as one line of JSON (without
// its line end): file, time (then seq, segment, ts, ts_quality with an
// order), pid, tid, channel, direction,
// "ambiguous":true where the pairing was, masked, line, outcome ("ok" or
// "failed") and, for a modem write that took more than one, its attempts;
// then "cut":true, or
// an "error", or the decoded record as zu decode gives it, with the hidden
// fields null and listed in "hidden".
// With order, "seq", "segment", "ts" and "ts_quality" follow "time".
struct MessageOrder {
  int64_t seq;  // the message's place in its file, from 0
  Timestamp ts;
};
void append_message_json(std::string &out, const logread::LogMessage &message,
                         const MessageOrder *order = nullptr);

// Each message's object on out, one a line, with its order in its file.
class JsonSink : public logread::LogSink {
 public:
  explicit JsonSink(std::FILE *out) : out_(out) {}
  void message(const logread::LogMessage &message) override;
  // An object of its own: file, time, pid, tid, process, "dropped" (the
  // count) and "why".
  void dropped(const logread::LogDropped &drop) override;
  // Notices move the clock on too, as they do in the export.
  void notice(const logread::LogNotice &notice) override;

 private:
  // The clock of place's file, begun afresh at a new file.
  TimestampClock &clock_for(const logread::LogPlace &place);

  std::FILE *out_;
  std::string line_;
  std::string file_;
  std::string file_member_;  // the start of each of its messages' objects: {"file":FILE
  int64_t seq_ = 0;
  std::optional<TimestampClock> clock_;
};

}  // namespace zu::tool
