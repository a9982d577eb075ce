// The answer of an exported function to an argument it cannot use (a NULL
// pointer, mostly): errno EINVAL, as POSIX reports an invalid argument, and
// the function family's failure result.
#pragma once

#include <cerrno>

namespace zu {

inline void refuse() { errno = EINVAL; }

template <typename T>
T refused(T result) {
  refuse();
  return result;
}

}  // namespace zu
