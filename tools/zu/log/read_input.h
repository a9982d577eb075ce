// One input of zu log read through a reader of its own.
#pragma once

#include <cstddef>
#include <string>

#include "sink.h"

namespace zu::tool {

// Reads fd to its end through a reader of its own into sink; lines, when
// given, gets the number of lines read. False when it could not be read
// wholly: a read error, a line that did not decode or could not be read,
// or lines of the library none of which could be read; all but the lines
// that did not decode are said on standard error.
bool read_input(int fd, const std::string &name, logread::LogSink &sink, size_t *lines = nullptr);

}  // namespace zu::tool
