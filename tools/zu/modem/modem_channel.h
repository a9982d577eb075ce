// zu modem's end of the daemon's modem channel: it answers the preload
// library's requests (preload/modem_protocol.h) and carries the lines.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "modem_clock.h"
#include "modem_script.h"

namespace zu::tool::modem {

// What the daemon did on its channel, and when: the preload library stamps
// its requests and reports, the kernel the daemon's writes.
class ChannelListener {
 public:
  virtual ~ChannelListener() = default;
  virtual void opened(const Origin &origin) = 0;
  virtual void queried(int state, const Origin &origin) = 0;
  // A line the daemon wrote, without its end (NUL, CR, LF or the write's end).
  virtual void wrote(std::string_view line, const Origin &origin) = 0;
  // A line of a write that was made to fail with error.
  virtual void refused(std::string_view line, int error, const Origin &origin) = 0;
  // The daemon read bytes from the channel descriptor fd (at most
  // ZU_MODEM_WRITE_SHOWN of them).
  virtual void read(std::string_view bytes, int fd, const Origin &origin) = 0;
  // The daemon's liblog logger got message under tag.
  virtual void logged(int priority, std::string_view tag, std::string_view message, const Origin &origin) = 0;
  virtual void closed() = 0;  // the daemon closed its descriptor
};

class ModemChannel {
 public:
  explicit ModemChannel(ChannelListener &listener) : listener_(listener) {}
  ~ModemChannel();
  ModemChannel(const ModemChannel &) = delete;
  ModemChannel &operator=(const ModemChannel &) = delete;

  // Makes the socket that the preload library connects to, under an
  // abstract name of this session's own; false with errno set.
  bool create();
  // Its name, for the daemon's environment.
  const std::string &address() const { return address_; }

  // The descriptors to wait on, -1 for none: the socket the library
  // connects to, its connections, and the open channel.
  int listener() const { return listener_fd_; }
  const std::vector<int> &connections() const { return connections_; }
  int channel() const { return modem_end_; }

  // Takes the connection waiting on listener(): one of this user's.
  void accept_connection();
  // Answers the requests and takes the reports waiting on connection, one
  // of connections(); at its end, closes it.
  void serve_requests(int connection);
  // Reads what the daemon wrote on channel() and reports each line.
  void read_lines();

  // Sends bytes to the daemon as one read. Before the daemon has opened the
  // channel they wait for it. false with errno when they cannot be sent (a
  // daemon that reads nothing, or none at all).
  bool send(std::string_view bytes);
  // The modem goes away: the daemon reads the end; an open after this one
  // gets a new channel.
  void close_channel();
  void set_not_ready_until(Clock::time_point until) { not_ready_until_ = until; }
  void fail_writes(unsigned count, int error) {
    failing_writes_ = count;
    failure_ = error;
  }

 private:
  bool make_channel();
  void answer(int connection, int value, int fd = -1);
  // Serves one packet; false at the end of connection, when none waits,
  // or when the channel is to be read before the next.
  bool serve_request(int connection);

  ChannelListener &listener_;
  std::string address_;
  int listener_fd_ = -1;
  std::vector<int> connections_;
  int modem_end_ = -1;
  int waiting_daemon_end_ = -1;  // made for the next open, not yet handed over
  Clock::time_point not_ready_until_{};
  unsigned failing_writes_ = 0;
  int failure_ = 0;
  int last_writer_ = -1;  // the thread of the last write the daemon asked for
};

}  // namespace zu::tool::modem
