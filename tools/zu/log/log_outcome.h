// What an answer in a log says, for the outputs that show it.
#pragma once

#include <string>

#include "sink.h"

namespace zu::tool {

// "ok", "fail", or the answer's parameters in short (cut with "…" past 16
// characters); empty for a message that is not a decoded answer.
std::string outcome_of(const logread::LogMessage &message);

}  // namespace zu::tool
