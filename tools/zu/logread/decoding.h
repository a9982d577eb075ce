// The decoding of a message's protocol line, masked or not.
#pragma once

#include <string>

#include "sink.h"

namespace zu::logread {

// Decodes the message's line (copied into scratch, which is reused); for a
// masked line, marks the fields the masked form hides instead of guessing
// them.
void decode_message(LogMessage &message, std::string &scratch);

}  // namespace zu::logread
