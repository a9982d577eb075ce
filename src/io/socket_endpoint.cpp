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

#include "io/close_on_failure.h"
#include "log/line_texts.h"
#include "log/own_log.h"
#include "util/refused.h"
#include "zu/io.h"

namespace {

constexpr const char *kSubtag = zu::log::kSubtagSocket;

// Every failure line ends with the reason, the text of the errno the caller
// is left with.
void log_open_failure(const char *name, int fd) {
  ZU_OWN_LOG(1, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) cannot open android stream server socket[%s], fd:%d, err:%s",
             zu::shown(name), fd, strerror(errno));
}

// libcutils leaves errno 0 when it cannot make the socket's address: the
// namespace is unknown or the name too long for it.
void explain_address_failure(int ns) {
  if (errno != 0) return;
  bool known = ns == ANDROID_SOCKET_NAMESPACE_ABSTRACT || ns == ANDROID_SOCKET_NAMESPACE_RESERVED ||
               ns == ANDROID_SOCKET_NAMESPACE_FILESYSTEM;
  errno = known ? ENAMETOOLONG : EINVAL;
}

// The descriptor init passed in "ANDROID_SOCKET_<name>", or -1 (logged):
// ENOENT without the variable, EINVAL for a value without digits, ERANGE
// for a number beyond int, EBADF for a negative one.
int socket_from_init(const char *name) {
  char variable[64];
  snprintf(variable, sizeof variable, ANDROID_SOCKET_ENV_PREFIX "%s", name);
  const char *value = getenv(variable);
  if (value == nullptr) {
    errno = ENOENT;
    log_open_failure(name, -1);
    return -1;
  }
  errno = 0;
  char *end = nullptr;
  long number = strtol(value, &end, 10);
  // A value without digits would read as descriptor 0, and a number beyond
  // int would be cut to some unrelated descriptor; what follows the digits
  // is not examined.
  if (end == value) errno = EINVAL;
  if (errno == 0 && (number > INT_MAX || number < INT_MIN)) errno = ERANGE;
  if (errno != 0) {
    log_open_failure(name, -1);
    return -1;
  }
  int fd = static_cast<int>(number);
  if (fd < 0) {
    errno = EBADF;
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
  errno = 0;
  if (socket_local_server_bind(fd, name, ANDROID_SOCKET_NAMESPACE_ABSTRACT) < 0) {
    explain_address_failure(ANDROID_SOCKET_NAMESPACE_ABSTRACT);
    ZU_OWN_LOG(1, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) Can't bind android stream server socket[%s], fd:%d, err:%s", name,
               fd, strerror(errno));
    zu::io::close_on_failure(fd);
    return -1;
  }
  return fd;
}

// A descriptor that stays open across exec is only worth a warning.
void set_close_on_exec(int fd) {
  if (fcntl(fd, F_SETFD, FD_CLOEXEC) < 0) {
    ZU_OWN_LOG(1, ZU_LOG_WARN, kSubtag, 1, "(WARNING) Can't set fd:%d to FD_CLOEXEC, err:%s", fd, strerror(errno));
  }
}

}  // namespace

extern "C" {

ZU_API int zu_sock_server_create(const char *name, int from_init, int backlog) {
  if (name == nullptr) {
    zu::refuse();
    log_open_failure(name, -1);
    return -1;
  }
  int fd = from_init ? socket_from_init(name) : bound_socket(name);
  if (fd < 0) return -1;
  set_close_on_exec(fd);
  if (listen(fd, backlog) < 0) {
    ZU_OWN_LOG(1, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) android socket[%s] can not listen, err:%s", name, strerror(errno));
    zu::io::close_on_failure(fd);
    return -1;
  }
  return fd;
}

ZU_API int zu_sock_client_connect(const char *name, int ns) {
  // Close-on-exec from the start, as the server's socket: a launch on
  // another thread must not inherit it before it is marked below.
  int fd = -1;
  errno = 0;
  if (name == nullptr) {
    zu::refuse();
  } else {
    fd = socket_local_client(name, ns, SOCK_STREAM | SOCK_CLOEXEC);
    if (fd < 0) explain_address_failure(ns);
  }
  if (fd < 0) {
    ZU_OWN_LOG(1, ZU_LOG_ERROR, kSubtag, 1,
               "(ERROR) cannot open android domain stream client socket[%s], fd:%d, err:%s", zu::shown(name), fd,
               strerror(errno));
    return -1;
  }
  set_close_on_exec(fd);
  return fd;
}

}  // extern "C"
