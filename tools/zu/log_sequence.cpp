#include "log_sequence.h"

#include "catalogue.h"

namespace zu::tool {

SequenceArrow arrow_of(const LogMessage &message) {
  std::string process = message.pid >= 0 ? "pid " + std::to_string(message.pid) : "process";
  std::string channel = message.channel ? *message.channel : "unknown";
  std::string label = message.record ? type_info(message.record->type).enumerator
                                     : (message.cut ? "(cut)" : "(not decoded)");
  if (message.direction == Direction::kIn) return {message.time, channel, process, label};
  return {message.time, process, channel, label};
}

}  // namespace zu::tool
