// Send and receive on local stream sockets, where a message is a text line
// followed by its NUL.
#include <sys/socket.h>

#include <cerrno>
#include <climits>
#include <cstring>

#include "io/readiness.h"
#include "log/line_texts.h"
#include "log/own_log.h"
#include "util/build_type.h"
#include "util/refused.h"
#include "util/retry.h"
#include "zu/io.h"
#include "zu/util.h"

namespace {

constexpr const char *kSubtag = zu::log::kSubtagSocket;

// The DNS daemon's socket is busy; its routine traffic lines go to the
// tracing slot, silent at the default level.
// The names differ within a few characters, so the comparison is written
// out rather than a call of strcmp for every line.
int traffic_slot(const char *name) {
  static constexpr char kDns[] = "zud_dns";
  for (size_t i = 0; i < sizeof kDns; ++i) {
    if (name[i] != kDns[i]) return 1;
  }
  return 2;
}

int receive_once(int fd, char *buf, size_t len, int flags) {
  return static_cast<int>(zu::retry_on_signal([&] { return recv(fd, buf, len, flags); }));
}

// Takes the first message out of the socket, whose first peeked bytes are in
// rxbuf. When the message's NUL is not among them, only the peeked bytes are
// taken: rxbuf then holds the start of the message as a text, and the rest
// stays queued. Returns the result of the take.
// A stream socket keeps no boundaries and the next message may follow in the
// same segment, so no single recv can take exactly one message without
// knowing its length: the peek finds it, the take asks for no more. A take
// with MSG_TRUNC and no buffer, which would skip the copy, fails with EFAULT
// on local stream sockets and takes nothing.
int take_message(int fd, char *rxbuf, int peeked, int flags) {
  rxbuf[peeked] = '\0';
  size_t text_len = strlen(rxbuf);
  size_t take = text_len < static_cast<size_t>(peeked) ? text_len + 1 : static_cast<size_t>(peeked);
  return receive_once(fd, rxbuf, take, flags);
}

// One receive as mode asks, each recv with extra_flags: the byte count, 0
// for a closed peer, or -1 with errno.
int receive(int fd, char *rxbuf, int rxbuf_len, int mode, int extra_flags) {
  int flags = (mode == ZU_SOCK_RECV_PLAIN ? 0 : MSG_PEEK) | extra_flags;
  int received = receive_once(fd, rxbuf, static_cast<size_t>(rxbuf_len - 1), flags);
  if (received > 0 && mode == ZU_SOCK_RECV_MESSAGE) received = take_message(fd, rxbuf, received, extra_flags);
  return received;
}

bool would_block(int received) { return received < 0 && (errno == EAGAIN || errno == EWOULDBLOCK); }

bool is_spent(const timeval &t) { return t.tv_sec == 0 && t.tv_usec == 0; }

enum class Waited { received, timed_out, failed };

// Waits for data within *timeout, then receives without blocking, the
// result in *received. When the bytes the wait found are gone by then
// (another thread took them), it waits again for the time left: the call
// never outlasts *timeout, whatever another thread does.
Waited receive_within(int fd, char *rxbuf, int rxbuf_len, int mode, timeval *timeout, int *received) {
  for (;;) {
    int ready = zu::io::wait_readable(fd, timeout);
    if (ready == 0) return Waited::timed_out;
    if (ready < 0) return Waited::failed;
    int n = receive(fd, rxbuf, rxbuf_len, mode, MSG_DONTWAIT);
    if (!would_block(n)) {
      *received = n;
      return Waited::received;
    }
    if (is_spent(*timeout)) return Waited::timed_out;
  }
}

// The end of a receive without data: -1 after one line for a failed receive
// (received < 0) or a closed peer (received == 0).
int report_no_data(int fd, const char *name, int received) {
  if (received < 0) {
    ZU_OWN_LOG(1, ZU_LOG_WARN, kSubtag, 1, "(WARNING) Rx from socket[%s]-fd:%d failed ... !!!", name, fd);
  } else {
    ZU_OWN_LOG(traffic_slot(name), ZU_LOG_INFO, kSubtag, 1, "Rx from socket[%s]-fd:%d closed", name, fd);
  }
  return -1;
}

// Sends len bytes of data, going on after a short send and after a signal,
// so that a blocking socket never holds half a message. Returns len, or on
// failure the bytes already sent, -1 when none was (errno from the send).
int send_all(int fd, const char *data, int len) {
  int sent = 0;
  while (sent < len) {
    ssize_t n = zu::retry_on_signal([&] { return send(fd, data + sent, static_cast<size_t>(len - sent), 0); });
    if (n <= 0) return sent > 0 ? sent : -1;
    sent += static_cast<int>(n);
  }
  return sent;
}

// The line that shows a message's text, kept out of the log on a release
// build; the build type is read only when the line would be printed.
void log_data(const char *text) {
  if (zu::log::slot_prints(1) && !zu::is_release_build()) ZU_OWN_LOG(1, ZU_LOG_INFO, kSubtag, 1, ZU_FORMAT_DATA, text);
}

void log_send_failure(int fd, const char *name, long long len, int sent) {
  ZU_OWN_LOG(1, ZU_LOG_WARN, kSubtag, 1, ZU_FORMAT_SEND_FAILED, name, fd, len, sent);
}

}  // namespace

extern "C" {

ZU_API int zu_sock_send(int fd, const char *name, const char *txbuf, int len) {
  if (fd < 0 || name == nullptr || txbuf == nullptr) {
    errno = fd < 0 ? EBADF : EINVAL;
    ZU_OWN_LOG(1, ZU_LOG_WARN, kSubtag, 1, ZU_FORMAT_SEND_INVALID, zu::shown(name), fd,
               static_cast<const void *>(txbuf));
    return -1;
  }
  bool is_text = len == 0;
  if (is_text) {
    // The text and its NUL must fit the int that counts them.
    size_t text_len = strlen(txbuf);
    if (text_len >= static_cast<size_t>(INT_MAX)) {
      errno = EMSGSIZE;
      log_send_failure(fd, name, static_cast<long long>(text_len) + 1, -1);
      return -1;
    }
    len = static_cast<int>(text_len + 1);
  }
  int sent = send_all(fd, txbuf, len);
  ZU_OWN_LOG(traffic_slot(name), ZU_LOG_INFO, kSubtag, 1, ZU_FORMAT_TX_TRAFFIC, name, fd, len);
  if (is_text) log_data(txbuf);
  if (sent != len) {
    log_send_failure(fd, name, len, sent);
    return -1;
  }
  return 0;
}

ZU_API int zu_sock_recv(int fd, const char *name, char *rxbuf, int rxbuf_len, int *rxlen, struct timeval *timeout,
                        int mode) {
  if (fd < 0 || name == nullptr || rxbuf == nullptr || rxlen == nullptr) {
    errno = fd < 0 ? EBADF : EINVAL;
    ZU_OWN_LOG(1, ZU_LOG_WARN, kSubtag, 1, "(WARNING) Rx Error: invalid socket[%s]-fd:%d or rxbuf[%p] or rxlen[%p]",
               zu::shown(name), fd, static_cast<void *>(rxbuf), static_cast<void *>(rxlen));
    return -1;
  }
  // Below 2 bytes there is no room for one byte and the NUL kept free.
  if (rxbuf_len < 2) {
    ZU_OWN_LOG(1, ZU_LOG_WARN, kSubtag, 1, "(WARNING) Rx Error: socket[%s]-fd:%d rxbuf_len:%d, below 2", name, fd,
               rxbuf_len);
    return zu::refused(-1);
  }
  *rxlen = 0;
  if (timeout == nullptr) {
    *rxlen = receive(fd, rxbuf, rxbuf_len, mode, 0);
  } else {
    Waited waited = receive_within(fd, rxbuf, rxbuf_len, mode, timeout, rxlen);
    if (waited == Waited::timed_out) {
      ZU_OWN_LOG(1, ZU_LOG_INFO, kSubtag, 1, "Rx from socket[%s]-fd:%d timeout", name, fd);
      return 1;
    }
    if (waited == Waited::failed) return -1;
  }
  if (*rxlen <= 0) return report_no_data(fd, name, *rxlen);
  ZU_OWN_LOG(traffic_slot(name), ZU_LOG_INFO, kSubtag, 1, ZU_FORMAT_RX_TRAFFIC, name, fd, *rxlen);
  if (mode == ZU_SOCK_RECV_MESSAGE) log_data(rxbuf);
  return 0;
}

ZU_API int zu_sock_recv_buf_clear(int fd, const char *name) {
  char buffer[1024] = {};
  // One record for every pass: each wait takes its time off, so all the
  // passes together wait at most 100 ms for more data.
  timeval left = {0, 100000};
  int count = 0;
  int result;
  do {
    result = zu_sock_recv(fd, name, buffer, sizeof buffer, &count, &left, ZU_SOCK_RECV_PLAIN);
  } while (count > 0);
  ZU_OWN_LOG(1, ZU_LOG_INFO, kSubtag, 1, "%s socket[%s]-fd:%d : %d", __func__, zu::shown(name), fd, result);
  return result;
}

}  // extern "C"
