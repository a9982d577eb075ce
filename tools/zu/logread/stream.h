// Feeding a reader from a file descriptor.
#pragma once

#include "reader.h"

namespace zu::logread {

// Reads fd to its end through reader, in large blocks of whole lines. False
// on a read error, with errno set.
bool read_stream(int fd, LogReader &reader);

}  // namespace zu::logread
