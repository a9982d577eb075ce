#include "modem_channel.h"

#include <sys/random.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "modem_lines.h"
#include "preload/modem_protocol.h"

namespace zu::tool::modem {
namespace {

void close_fd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// A packet of SOCK_SEQPACKET: recv returns 0 only at the end, since the
// library never sends an empty packet.
ssize_t receive(int fd, char *buf, size_t size) {
  ssize_t n;
  do {
    n = recv(fd, buf, size, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  return n;
}

// receive, with the kernel's stamp of the packet in stamp when it has one.
ssize_t receive_stamped(int fd, char *buf, size_t size, Stamp &stamp) {
  iovec iov{buf, size};
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(timespec))];
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = space;
  message.msg_controllen = sizeof space;
  ssize_t n;
  do {
    n = recvmsg(fd, &message, MSG_DONTWAIT);
  } while (n < 0 && errno == EINTR);
  for (cmsghdr *header = CMSG_FIRSTHDR(&message); n > 0 && header != nullptr; header = CMSG_NXTHDR(&message, header)) {
    if (header->cmsg_level != SOL_SOCKET || header->cmsg_type != SCM_TIMESTAMPNS) continue;
    timespec written{};
    std::memcpy(&written, CMSG_DATA(header), sizeof written);
    stamp = {static_cast<int64_t>(written.tv_sec), static_cast<int32_t>(written.tv_nsec)};
  }
  return n;
}

// A name no other session has, and that none can guess: only the daemon,
// from its environment, knows it.
bool unguessable_name(std::string &name) {
  unsigned char bytes[16];
  if (getrandom(bytes, sizeof bytes, 0) != static_cast<ssize_t>(sizeof bytes)) return false;
  name = "zu-modem-" + std::to_string(getpid()) + "-";
  for (unsigned char byte : bytes) {
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02x", byte);
    name += hex;
  }
  return true;
}

// The peer of connection runs as this process's user.
bool same_user(int connection) {
  ucred peer{};
  socklen_t size = sizeof peer;
  return getsockopt(connection, SOL_SOCKET, SO_PEERCRED, &peer, &size) == 0 && peer.uid == geteuid();
}

}  // namespace

ModemChannel::~ModemChannel() {
  close_fd(listener_fd_);
  for (int &connection : connections_) close_fd(connection);
  close_fd(modem_end_);
  close_fd(waiting_daemon_end_);
}

bool ModemChannel::create() {
  if (!unguessable_name(address_)) return false;
  // An abstract name: a NUL, then the name, not ended. It goes with the
  // socket, so nothing is left behind.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::memcpy(address.sun_path + 1, address_.data(), address_.size());
  auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + address_.size());
  listener_fd_ = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  return listener_fd_ >= 0 && bind(listener_fd_, reinterpret_cast<const sockaddr *>(&address), size) == 0 &&
         listen(listener_fd_, 8) == 0;
}

void ModemChannel::accept_connection() {
  int connection = accept4(listener_fd_, nullptr, nullptr, SOCK_CLOEXEC);
  if (connection < 0) return;
  if (!same_user(connection)) {
    close(connection);
    return;
  }
  connections_.push_back(connection);
}

bool ModemChannel::make_channel() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  // The kernel stamps each packet the daemon writes as it is written.
  int on = 1;
  setsockopt(pair[0], SOL_SOCKET, SO_TIMESTAMPNS, &on, sizeof on);
  close_fd(modem_end_);
  close_fd(waiting_daemon_end_);
  modem_end_ = pair[0];
  waiting_daemon_end_ = pair[1];
  return true;
}

void ModemChannel::answer(int connection, int value, int fd) {
  int32_t word = value;
  iovec iov{&word, sizeof word};
  msghdr message{};
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  alignas(cmsghdr) char space[CMSG_SPACE(sizeof(int))] = {};
  if (fd >= 0) {
    message.msg_control = space;
    message.msg_controllen = sizeof space;
    cmsghdr *header = CMSG_FIRSTHDR(&message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
  }
  // The daemon may be gone; then there is nobody to answer.
  sendmsg(connection, &message, MSG_NOSIGNAL);
}

void ModemChannel::serve_requests(int connection) {
  // A bounded batch: a daemon that logs without pause leaves room for the
  // rest of the session.
  constexpr int kBatch = 64;
  for (int served = 0; served < kBatch && serve_request(connection); ++served) {
  }
}

bool ModemChannel::serve_request(int connection) {
  char packet[sizeof(zu_modem_head) + ZU_MODEM_LOG_SHOWN];
  ssize_t n = receive(connection, packet, sizeof packet);
  if (n < 0 && errno == EAGAIN) return false;
  if (n < static_cast<ssize_t>(sizeof(zu_modem_head))) {
    close(connection);
    connections_.erase(std::find(connections_.begin(), connections_.end(), connection));
    return false;
  }
  zu_modem_head head;
  std::memcpy(&head, packet, sizeof head);
  Origin origin{{head.seconds, head.nanoseconds}, head.tid};
  std::string_view body(packet + sizeof head, static_cast<size_t>(n) - sizeof head);
  switch (head.request) {
    case ZU_MODEM_REQUEST_OPEN:
      // An open after the first one gets a channel of its own; the one
      // before it ends.
      if (waiting_daemon_end_ < 0 && !make_channel()) {
        answer(connection, errno);
        return true;
      }
      answer(connection, 0, waiting_daemon_end_);
      close_fd(waiting_daemon_end_);
      listener_.opened(origin);
      return true;
    case ZU_MODEM_REQUEST_QUERY: {
      int state = Clock::now() < not_ready_until_ ? ZU_MODEM_STATE_NOT_READY : ZU_MODEM_STATE_READY;
      answer(connection, state);
      listener_.queried(state, origin);
      return true;
    }
    case ZU_MODEM_REQUEST_WRITE:
      last_writer_ = head.tid;
      if (failing_writes_ == 0) {
        // The line comes on the channel next, and is read before what
        // the daemon reports after writing it.
        answer(connection, 0);
        return false;
      }
      --failing_writes_;
      answer(connection, failure_);
      for_each_line(body, [&](std::string_view line) { listener_.refused(line, failure_, origin); });
      return true;
    case ZU_MODEM_REPORT_READ: listener_.read(body, head.value, origin); return true;
    case ZU_MODEM_REPORT_LOG: {
      size_t end = body.find('\0');
      if (end == std::string_view::npos) return true;
      listener_.logged(head.value, body.substr(0, end), body.substr(end + 1), origin);
      return true;
    }
    default: answer(connection, EINVAL); return true;
  }
}

void ModemChannel::read_lines() {
  char packet[65536];
  for (;;) {
    Origin origin{now_stamp(), last_writer_};
    ssize_t n = receive_stamped(modem_end_, packet, sizeof packet, origin.time);
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      close_fd(modem_end_);
      listener_.closed();
      return;
    }
    for_each_line(std::string_view(packet, static_cast<size_t>(n)),
                  [&](std::string_view line) { listener_.wrote(line, origin); });
  }
}

bool ModemChannel::send(std::string_view bytes) {
  if (modem_end_ < 0 && !make_channel()) return false;
  return ::send(modem_end_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT) >= 0;
}

void ModemChannel::close_channel() {
  close_fd(modem_end_);
  close_fd(waiting_daemon_end_);
}

}  // namespace zu::tool::modem
