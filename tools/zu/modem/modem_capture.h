// zu modem --log FILE: the session as a device's log would show it, in
// logcat's threadtime layout with milliseconds, which zu log reads:
//   - each line the daemon's liblog logger got, as it got it, with its
//     time, pid, thread, priority and tag;
//   - the modem's side: each line the daemon read from the channel, when
//     it read it, as the library's socket lines of a channel named "modem"
//     ("[SKT] Rx from socket[modem]-fd:N, len:N" and "[SKT] Data:[LINE]"),
//     which zu log pairs with the daemon's "zu_mdlk_write end" lines.
#pragma once

#include <sys/types.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "modem_clock.h"

namespace zu::tool::modem {

// The letter of an Android log priority: 'V', 'D', 'I', 'W', 'E', 'F', or
// '?' for another value.
char priority_letter(int priority);

class LogCapture {
 public:
  LogCapture() = default;
  ~LogCapture();
  LogCapture(const LogCapture &) = delete;
  LogCapture &operator=(const LogCapture &) = delete;

  // Creates path; false with errno set.
  bool open(const std::string &path);
  bool is_open() const { return file_ != nullptr; }
  void set_pid(pid_t pid) { pid_ = pid; }

  void daemon_line(int priority, std::string_view tag, std::string_view message, const Origin &origin);
  // A read of the daemon on its channel descriptor fd: a pair of lines for
  // each line in bytes.
  void modem_read(std::string_view bytes, int fd, const Origin &origin);

 private:
  void entry(char priority, std::string_view tag, std::string_view message, const Origin &origin);

  FILE *file_ = nullptr;
  pid_t pid_ = -1;
};

}  // namespace zu::tool::modem
