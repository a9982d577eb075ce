// Closing a descriptor on a failure path.
#pragma once

#include <unistd.h>

#include <cerrno>

namespace zu::io {

// Closes fd and leaves errno as the failure set it, for the caller to read.
inline void close_on_failure(int fd) {
  int error = errno;
  close(fd);
  errno = error;
}

}  // namespace zu::io
