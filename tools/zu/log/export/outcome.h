// A message's outcome for the export, derived from what the records carry
// today: one function, to be read from the record itself once the reader
// gives each message its outcome.
#pragma once

#include <optional>
#include <string_view>

#include "sink.h"

namespace zu::tool::exporting {

// "ok" or "failed" where the log tells; none where it does not:
//   - an answer: "ok" when it says ok, "failed" when it says fail or error
//     or carries nothing but a text (outcome_of's rule), none when it
//     carries its fields;
//   - any other send on a socket: "ok", unless a warning of the library
//     then says it failed (is_socket_send: the caller marks it failed);
//   - anything else: none.
std::optional<std::string_view> message_outcome(const logread::LogMessage &message);

// Whether a warning that comes after message may say it failed.
bool is_socket_send(const logread::LogMessage &message);

}  // namespace zu::tool::exporting
