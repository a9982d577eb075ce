// zu log --json: one JSON object per message on standard output (JSON Lines).
#pragma once

#include "record_json.h"
#include "sink.h"

namespace zu::tool {

// The object of one message: time, pid, tid, channel, direction, masked,
// line; then "cut":true, or an "error", or the decoded record as zu decode
// gives it, with the hidden fields null and listed in "hidden".
Json message_json(const logread::LogMessage &message);

class JsonSink : public logread::LogSink {
 public:
  void message(const logread::LogMessage &message) override;
};

}  // namespace zu::tool
