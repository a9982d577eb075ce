#include "log_sequence.h"

#include "catalogue.h"

namespace zu::tool {

SequenceArrow arrow_of(const LogMessage &message) {
  std::string process = message.pid >= 0 ? "pid " + std::to_string(message.pid) : "process";
  std::string channel = message.channel ? std::string(*message.channel) : "unknown";
  std::string label = message.record ? type_info(message.record->type).enumerator
                                     : (message.cut ? "(cut)" : "(not decoded)");
  std::string time(message.time);
  if (message.direction == Direction::kIn) return {time, channel, process, label};
  return {time, process, channel, label};
}

}  // namespace zu::tool
