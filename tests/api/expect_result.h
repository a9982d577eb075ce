// The result of a call and the errno it left, told in words when they
// differ from what was expected: "" when both are right.
#pragma once

#include <cerrno>
#include <cstring>
#include <sstream>
#include <string>

namespace zu::test {

inline constexpr int kAnyErrno = -1;

// "" when result is want and errno is want_errno (unless kAnyErrno), else
// what differed. errno is read first, before anything can change it.
template <typename T, typename U>
std::string gives(T result, U want, int want_errno = kAnyErrno) {
  int error = errno;
  std::ostringstream why;
  if (!(result == want)) why << "result " << result << ", expected " << want << "; ";
  if (want_errno != kAnyErrno && error != want_errno) {
    why << "errno " << error << " (" << strerror(error) << "), expected " << want_errno;
  }
  return why.str();
}

inline std::string gives_null(const void *result, int want_errno = kAnyErrno) {
  return gives(result, static_cast<const void *>(nullptr), want_errno);
}

// A call that returns nothing: only errno tells.
inline std::string sets_errno(int want_errno) { return gives(0, 0, want_errno); }

}  // namespace zu::test
