/**
 * @file
 * libzu for C++: every public header, std::unique_ptr types that release
 * the library's records through the library, an owning descriptor, and a
 * reader of whole socket messages. Header only (C++17); nothing C++ crosses
 * the library's interface.
 *
 *   zu::msg_ptr msg(zu_msg_parse(line));   // zu_msg_free(&p) when it goes
 *   zu::list_ptr fds(list_create());       // list_destroy(p), values kept
 *   zu::timer_ptr timer(zu_timer_create(fn, arg, 5, 0));  // zu_timer_destroy(&p)
 *   zu::unique_fd fd(zu_sock_client_connect("name", 0));  // close(fd) when it goes
 *   zu::message_reader reader(fd.get(), "name");
 *   std::string line;
 *   while (reader.receive(line) == zu::message_reader::result::message) ...
 */
#ifndef ZU_ZU_HPP
#define ZU_ZU_HPP

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "zu/zu.h"

namespace zu {

/** @defgroup zu_cpp C++ conveniences
 * @{ */

/** Releases a zu_msg with zu_msg_free. */
struct msg_deleter {
  /** Frees msg. */
  void operator()(zu_msg *msg) const noexcept { zu_msg_free(&msg); }
};

/** Releases a list with list_destroy; the values stay the caller's. */
struct list_deleter {
  /** Frees l. */
  void operator()(list *l) const noexcept { list_destroy(l); }
};

/** Releases a timer with zu_timer_destroy. */
struct timer_deleter {
  /** Deletes timer. */
  void operator()(zu_timer *timer) const noexcept { zu_timer_destroy(&timer); }
};

/** Owns a zu_msg from zu_msg_create, zu_msg_parse or zu_msg_int_*_create. */
using msg_ptr = std::unique_ptr<zu_msg, msg_deleter>;
/** Owns a list from list_create; the values it holds stay the caller's. */
using list_ptr = std::unique_ptr<list, list_deleter>;
/** Owns a timer from zu_timer_create. */
using timer_ptr = std::unique_ptr<zu_timer, timer_deleter>;

/** Owns a descriptor (a socket, the modem channel...) and closes it when it
 * goes; -1 owns none. Moves, never copies: the moved-from object owns none. */
class unique_fd {
 public:
  /** Owns none. */
  unique_fd() noexcept = default;
  /** Takes fd over; -1 for none. */
  explicit unique_fd(int fd) noexcept : fd_(fd) {}
  /** Takes other's descriptor over; other owns none. */
  unique_fd(unique_fd &&other) noexcept : fd_(other.release()) {}
  /** Closes the descriptor owned and takes other's over; other owns none. */
  unique_fd &operator=(unique_fd &&other) noexcept {
    reset(other.release());
    return *this;
  }
  /** Not copied: one owner closes. */
  unique_fd(const unique_fd &) = delete;
  /** Not copied: one owner closes. */
  unique_fd &operator=(const unique_fd &) = delete;
  /** Closes the descriptor owned. */
  ~unique_fd() { reset(); }

  /** The descriptor, still owned; -1 for none. */
  int get() const noexcept { return fd_; }
  /** True when a descriptor is owned. */
  explicit operator bool() const noexcept { return fd_ >= 0; }
  /** Gives the descriptor up to the caller, who closes it; -1 for none. */
  int release() noexcept { return std::exchange(fd_, -1); }
  /** Closes the descriptor owned, if any and not fd, and takes fd over. */
  void reset(int fd = -1) noexcept {
    if (fd_ >= 0 && fd_ != fd) ::close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

/** Receives whole messages from a local stream socket. zu_sock_recv in
 * message mode hands a message longer than its buffer, or not yet wholly
 * arrived, over in pieces; the reader appends them until the last. One
 * reader per socket, used by one thread. The descriptor stays the
 * caller's; name (the socket's name for the log) must outlive the reader. */
class message_reader {
 public:
  /** What receive got. */
  enum class result {
    message,      /**< text holds the whole message, without its NUL */
    timed_out,    /**< the wait ran out; a message begun is kept for the next call */
    would_block,  /**< a non-blocking socket has nothing more yet (EAGAIN); a message begun is kept for the next call */
    ended,        /**< the peer closed, or the wait or a receive failed; errno as zu_sock_recv left it (EINVAL for a NULL name) */
    too_long,     /**< the message passed max_length: its rest is still queued, so drop the peer */
  };

  /** A reader of fd that takes messages of at most max_length characters. */
  message_reader(int fd, const char *name, std::size_t max_length = 65536) noexcept
      : fd_(fd), name_(name), max_length_(max_length) {}

  /** Receives the next message into text, which it replaces. With timeout
   * not null the whole message must come within it (zu_sock_recv writes the
   * time left back into *timeout); with null the call blocks as the socket
   * does, and a non-blocking socket gives would_block once nothing more is
   * pending. text is left empty unless the result is message. */
  result receive(std::string &text, timeval *timeout = nullptr) {
    text.clear();
    char piece[1024];
    for (;;) {
      int rxlen = 0;
      int got = zu_sock_recv(fd_, name_, piece, static_cast<int>(sizeof piece), &rxlen, timeout, ZU_SOCK_RECV_MESSAGE);
      if (got == 1) return result::timed_out;
      // A receive that would block (*rxlen -1, EAGAIN) ends nothing: the
      // pieces so far wait for the rest.
      if (got != 0 && rxlen < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result::would_block;
      if (got != 0) {
        begun_.clear();
        return result::ended;
      }
      std::size_t length = std::strlen(piece);
      if (begun_.size() + length > max_length_) {
        begun_.clear();
        return result::too_long;
      }
      begun_.append(piece, length);
      if (static_cast<std::size_t>(rxlen) == length + 1) {  // the last piece
        text.swap(begun_);
        begun_.clear();
        return result::message;
      }
    }
  }

 private:
  int fd_;
  const char *name_;
  std::size_t max_length_;
  std::string begun_;  // the pieces of a message received so far
};

/** @} */

}  // namespace zu

#endif
