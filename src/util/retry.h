// The retry of a system call that a handled signal interrupted.
#pragma once

#include <cerrno>

namespace zu {

// Calls call() again for as long as it fails with EINTR (a signal handler
// ran meanwhile, without SA_RESTART) and returns its first other result.
template <typename Call>
auto retry_on_signal(Call call) {
  decltype(call()) result;
  while ((result = call()) < 0 && errno == EINTR) {
  }
  return result;
}

}  // namespace zu
