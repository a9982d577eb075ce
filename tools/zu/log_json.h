// zu log --json: one JSON object per message on standard output (JSON Lines).
#pragma once

#include <string>

#include "sink.h"

namespace zu::tool {

// The object of one message as one line of JSON: file, time, pid, tid,
// channel, direction, "ambiguous":true where the pairing was, masked, line;
// then "cut":true, or an "error", or the decoded record as zu decode gives
// it, with the hidden fields null and listed in "hidden".
class JsonSink : public logread::LogSink {
 public:
  void message(const logread::LogMessage &message) override;

 private:
  std::string line_;
};

}  // namespace zu::tool
