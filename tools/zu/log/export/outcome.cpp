/*
 * Turns the word outcome_of gives a message into "ok", "failed" or none; the views returned point
 * at literals, so they outlive the local string.
 */
#include "outcome.h"

#include "log_outcome.h"

namespace zu::tool::exporting {

bool is_socket_send(const logread::LogMessage &message) {
  return message.direction == logread::Direction::kOut && message.channel && *message.channel != "modem";
}

std::optional<std::string_view> message_outcome(const logread::LogMessage &message) {
  const std::string said = outcome_of(message);
  if (said == "fail") return "failed";
  if (said == "ok" || is_socket_send(message)) return "ok";
  return std::nullopt;
}

}  // namespace zu::tool::exporting
