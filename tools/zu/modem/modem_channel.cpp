#include "modem_channel.h"

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "preload/modem_protocol.h"

namespace zu::tool::modem {
namespace {

void close_fd(int &fd) {
  if (fd >= 0) close(fd);
  fd = -1;
}

// Calls report(line) for each line in bytes: the pieces between NUL, CR
// and LF, and the end of bytes, left out when empty.
template <typename Report>
void for_each_line(std::string_view bytes, Report report) {
  while (!bytes.empty()) {
    size_t end = bytes.find_first_of(std::string_view("\0\r\n", 3));
    if (end != 0) report(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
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

}  // namespace

ModemChannel::~ModemChannel() {
  close_fd(control_);
  close_fd(daemon_control_);
  close_fd(modem_end_);
  close_fd(waiting_daemon_end_);
}

bool ModemChannel::create() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  control_ = pair[0];
  daemon_control_ = pair[1];
  return true;
}

void ModemChannel::release_daemon_end() { close_fd(daemon_control_); }

bool ModemChannel::make_channel() {
  int pair[2];
  if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return false;
  close_fd(modem_end_);
  close_fd(waiting_daemon_end_);
  modem_end_ = pair[0];
  waiting_daemon_end_ = pair[1];
  return true;
}

void ModemChannel::answer(int value, int fd) {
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
  sendmsg(control_, &message, MSG_NOSIGNAL);
}

void ModemChannel::serve_request() {
  char request[1 + ZU_MODEM_WRITE_SHOWN];
  ssize_t n = receive(control_, request, sizeof request);
  if (n < 0 && errno == EAGAIN) return;
  if (n <= 0) {
    close_fd(control_);
    return;
  }
  switch (request[0]) {
    case ZU_MODEM_REQUEST_OPEN:
      // An open after the first one gets a channel of its own; the one
      // before it ends.
      if (waiting_daemon_end_ < 0 && !make_channel()) {
        answer(errno);
        return;
      }
      answer(0, waiting_daemon_end_);
      close_fd(waiting_daemon_end_);
      listener_.opened();
      return;
    case ZU_MODEM_REQUEST_QUERY: {
      int state = Clock::now() < not_ready_until_ ? ZU_MODEM_STATE_NOT_READY : ZU_MODEM_STATE_READY;
      answer(state);
      listener_.queried(state);
      return;
    }
    case ZU_MODEM_REQUEST_WRITE:
      if (failing_writes_ == 0) {
        answer(0);
        return;
      }
      --failing_writes_;
      answer(failure_);
      for_each_line(std::string_view(request + 1, static_cast<size_t>(n - 1)),
                    [&](std::string_view line) { listener_.refused(line, failure_); });
      return;
    default: answer(EINVAL); return;
  }
}

void ModemChannel::read_lines() {
  char packet[65536];
  for (;;) {
    ssize_t n = receive(modem_end_, packet, sizeof packet);
    if (n < 0 && errno == EAGAIN) return;
    if (n <= 0) {
      close_fd(modem_end_);
      listener_.closed();
      return;
    }
    for_each_line(std::string_view(packet, static_cast<size_t>(n)),
                  [&](std::string_view line) { listener_.wrote(line); });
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
