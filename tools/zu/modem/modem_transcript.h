// The record of a zu modem session on standard output: one row per line and
// event, or, with --json, one JSON object per line with the members of
// zu log --json (time, seq, segment, ts (exact: the clock itself), ts_quality,
// pid, tid, channel, direction, masked, line, then the
// decoded record as zu decode gives it), and "refused" with the error of a
// write that was made to fail.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string_view>

namespace zu::tool::modem {

enum class Direction { kIn, kOut };  // to the daemon, from the daemon

class Transcript {
 public:
  explicit Transcript(bool json) : json_(json) {}
  void set_pid(pid_t pid) { pid_ = pid; }

  // A line to or from the daemon; error is that of a refused write, or 0.
  void line(Direction direction, std::string_view line, int error = 0);
  // Anything else that happened on the channel; rows only.
  void event(std::string_view what);

 private:
  bool json_;
  pid_t pid_ = -1;
  int64_t seq_ = 0;  // of the JSON objects
};

}  // namespace zu::tool::modem
