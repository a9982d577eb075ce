// The record of a zu modem session on standard output, a row for each line,
// event and log line of the daemon, at the time the daemon read or wrote
// it. With --json, one JSON object per row:
//   - a line: the members of zu log --json (time, seq, segment, ts (exact:
//     the clock itself), ts_quality, pid, tid, channel, direction, masked,
//     line, then the decoded record as zu decode gives it), "refused" with the error of a write made to fail, "note" for a
//     line sent in parts, as garbage or by a rule, or never read;
//   - an event: time, pid, tid, "event" (open, close, query, fault, rule,
//     end) and "text", the row's words;
//   - a log line of the daemon: time, pid, tid, "event": "log", priority,
//     tag and message.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

#include "modem_clock.h"

namespace zu::tool::modem {

enum class Direction { kIn, kOut };  // to the daemon, from the daemon

class Transcript {
 public:
  explicit Transcript(bool json) : json_(json) {}
  void set_pid(pid_t pid) { pid_ = pid; }

  // A line to or from the daemon; error is that of a refused write, or 0.
  void line(Direction direction, std::string_view line, const Origin &origin, int error = 0,
            std::string_view note = {});
  // Anything else that happened: kind is the JSON's "event".
  void event(std::string_view kind, std::string_view what, const Origin &origin = {});
  // A line that the daemon's liblog logger got.
  void log(int priority, std::string_view tag, std::string_view message, const Origin &origin);

 private:
  bool json_;
  pid_t pid_ = -1;
  int64_t seq_ = 0;  // of the JSON objects
};

}  // namespace zu::tool::modem
