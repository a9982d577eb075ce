// Small helpers for tests on real local sockets.
#pragma once

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "zu/zu.hpp"

namespace zu::test {

// A socket name no other test program running at the same time uses.
inline std::string unique_socket_name(const std::string &what) {
  return "zu_io_test_" + std::to_string(getpid()) + "_" + what;
}

inline bool is_open(int fd) { return fcntl(fd, F_GETFD) >= 0; }
inline bool is_close_on_exec(int fd) { return (fcntl(fd, F_GETFD) & FD_CLOEXEC) != 0; }

inline bool is_listening(int fd) {
  int listening = 0;
  socklen_t size = sizeof listening;
  return getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) == 0 && listening == 1;
}

// A descriptor closed on destruction unless it was released or is -1.
using UniqueFd = zu::unique_fd;

// A connected pair of local stream sockets.
struct SocketPair {
  UniqueFd ours;
  UniqueFd peer;
  SocketPair() {
    int fds[2] = {-1, -1};
    socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
    ours.reset(fds[0]);
    peer.reset(fds[1]);
  }
};

// An environment variable set for the length of a test.
class EnvVar {
 public:
  EnvVar(std::string name, const std::string &value) : name_(std::move(name)) {
    setenv(name_.c_str(), value.c_str(), 1);
  }
  ~EnvVar() { unsetenv(name_.c_str()); }
  EnvVar(const EnvVar &) = delete;
  EnvVar &operator=(const EnvVar &) = delete;

 private:
  std::string name_;
};

}  // namespace zu::test
