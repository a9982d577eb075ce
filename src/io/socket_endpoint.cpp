// Local stream socket endpoints: a listening socket (from Android init or
// bound here in the abstract namespace) and a connected client socket.
#include <cutils/sockets.h>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "log/own_log.h"
#include "zu/io.h"

namespace {

constexpr const char *kSubtag = "[SKT]";

void log_open_failure(const char *name, int fd) {
  ZU_LOG(1, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) cannot open android stream server socket[%s], fd:%d", name, fd);
}

// The descriptor init passed in "ANDROID_SOCKET_<name>", or -1 (logged).
int socket_from_init(const char *name) {
  char variable[64];
  snprintf(variable, sizeof variable, ANDROID_SOCKET_ENV_PREFIX "%s", name);
  const char *value = getenv(variable);
  if (value == nullptr) {
    log_open_failure(name, -1);
    return -1;
  }
  errno = 0;
  char *end = nullptr;
  long number = strtol(value, &end, 10);
  // A value without digits would read as descriptor 0, and a number beyond
  // int would be cut to some unrelated descriptor; what follows the digits
  // is not examined.
  if (errno != 0 || end == value || number > INT_MAX || number < INT_MIN) {
    log_open_failure(name, -1);
    return -1;
  }
  int fd = static_cast<int>(number);
  if (fd < 0) {
    log_open_failure(name, fd);
    return -1;
  }
  return fd;
}

// A new socket bound to name in the abstract namespace, or -1 (logged).
int bound_socket(const char *name) {
  // Close-on-exec from the start, so that a launch on another thread cannot
  // inherit the socket before it is marked below.
  int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) {
    log_open_failure(name, fd);
    return -1;
  }
  if (socket_local_server_bind(fd, name, ANDROID_SOCKET_NAMESPACE_ABSTRACT) < 0) {
    ZU_LOG(1, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) Can't bind android stream server socket[%s], fd:%d", name, fd);
    close(fd);
    return -1;
  }
  return fd;
}

// A descriptor that stays open across exec is only worth a warning.
void set_close_on_exec(int fd) {
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) {
    ZU_LOG(1, ZU_LOG_WARN, kSubtag, 1, "(WARNING) Can't set fd:%d to FD_CLOEXEC, err:%s", fd, strerror(errno));
  }
}

}  // namespace

extern "C" {

ZU_API int zu_sock_server_create(const char *name, int from_init, int backlog) {
  int fd = from_init ? socket_from_init(name) : bound_socket(name);
  if (fd < 0) return -1;
  set_close_on_exec(fd);
  if (listen(fd, backlog) < 0) {
    ZU_LOG(1, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) android socket[%s] can not listen, err:%s", name, strerror(errno));
    close(fd);
    return -1;
  }
  return fd;
}

ZU_API int zu_sock_client_connect(const char *name, int ns) {
  // Close-on-exec from the start, as the server's socket: a launch on
  // another thread must not inherit it before it is marked below.
  int fd = socket_local_client(name, ns, SOCK_STREAM | SOCK_CLOEXEC);
  if (fd < 0) {
    ZU_LOG(1, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) cannot open android domain stream client socket[%s], fd:%d", name,
           fd);
    return -1;
  }
  set_close_on_exec(fd);
  return fd;
}

}  // extern "C"
