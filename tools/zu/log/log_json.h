// zu log --json: one JSON object per message (JSON Lines).
#pragma once

#include <cstdio>
#include <string>

#include "sink.h"

namespace zu::tool {

// Appends the object of one message to out as one line of JSON (without
// its line end): file, time, pid, tid, channel, direction,
// "ambiguous":true where the pairing was, masked, line, outcome ("ok" or
// "failed") and, for a modem write that took more than one, its attempts;
// then "cut":true, or
// an "error", or the decoded record as zu decode gives it, with the hidden
// fields null and listed in "hidden".
void append_message_json(std::string &out, const logread::LogMessage &message);

// Each message's object on out, one a line.
class JsonSink : public logread::LogSink {
 public:
  explicit JsonSink(std::FILE *out) : out_(out) {}
  void message(const logread::LogMessage &message) override;
  // An object of its own: file, time, pid, tid, process, "dropped" (the
  // count) and "why".
  void dropped(const logread::LogDropped &drop) override;

 private:
  std::FILE *out_;
  std::string line_;
};

}  // namespace zu::tool
