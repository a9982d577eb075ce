// zu log --svg FILE: the sequence diagram of the messages found in a log.
#pragma once

#include <string>
#include <vector>

#include "sequence_svg.h"
#include "sink.h"

namespace zu::tool {

// The arrow of one message: between the logging process ("pid 1234") and
// its channel ("modem", the socket's name, or "unknown" when the log does
// not say), pointing the way the message went; labelled with its type name,
// or "(cut)" or "(not decoded)".
SequenceArrow arrow_of(const logread::LogMessage &message);

// Gathers the arrows and writes the diagram to the file at path at the end;
// a file that cannot be written is reported on standard error.
class DiagramSink : public logread::LogSink {
 public:
  explicit DiagramSink(std::string path) : path_(std::move(path)) {}
  void message(const logread::LogMessage &message) override { arrows_.push_back(arrow_of(message)); }
  bool end() override;

 private:
  std::string path_;
  std::vector<SequenceArrow> arrows_;
};

}  // namespace zu::tool
