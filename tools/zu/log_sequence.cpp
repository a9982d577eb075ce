/*
 * Turns each message into an arrow between process and channel, and draws the gathered arrows into
 * one SVG file at the end.
 */
#include "log_sequence.h"

#include <cstdio>

#include "message_type.h"

namespace zu::tool {

SequenceArrow arrow_of(const logread::LogMessage &message) {
  std::string process = message.pid >= 0 ? "pid " + std::to_string(message.pid) : "process";
  std::string channel = message.channel ? std::string(*message.channel) : "unknown";
  std::string label = message.record ? type_info(message.record->type).enumerator
                                     : (message.cut ? "(cut)" : "(not decoded)");
  std::string time(message.time);
  // The arrow starts at the first name; an unknown direction is drawn like a sent message.
  if (message.direction == logread::Direction::kIn) return {time, channel, process, label};
  return {time, process, channel, label};
}

bool DiagramSink::end() {
  FILE *out = std::fopen(path_.c_str(), "w");
  bool written = out != nullptr && write_sequence_svg(out, arrows_);
  // Buffered output may fail only on closing, so a failed fclose counts as a failed write.
  if (out != nullptr && std::fclose(out) != 0) written = false;
  if (!written) std::fprintf(stderr, "zu log: %s: the diagram could not be written\n", path_.c_str());
  return written;
}

}  // namespace zu::tool
