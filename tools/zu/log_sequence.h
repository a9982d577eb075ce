// The arrows of the sequence diagram of the messages found in a log.
#pragma once

#include <vector>

#include "log_reader.h"
#include "sequence_svg.h"

namespace zu::tool {

// The arrow of one message: between the logging process ("pid 1234") and
// its channel ("modem", the socket's name, or "unknown" when the log does
// not say), pointing the way the message went; labelled with its type name,
// or "(cut)" or "(not decoded)".
SequenceArrow arrow_of(const LogMessage &message);

}  // namespace zu::tool
