// Recovers the protocol lines that libzu's log lines carry, from Android log
// text (the layouts of log_entry.h):
//   - the data line of zu_mdlk_write, "[MDLK] zu_mdlk_write end, ret:N,
//     buf:[LINE](N)": a line sent to the modem;
//   - the socket traffic lines, "[SKT] Tx to socket[NAME]-fd:N, len:N" or
//     "[SKT] Rx from socket[NAME]-fd:N, len:N", and the "[SKT] Data:[LINE]"
//     line that follows them from the same thread;
//   - the lines of zu_msg_sensitive_print, "[ZUA] zu_msg_sensitive_print:
//     [LINE](N)", masked on a release build.
// Each line is decoded with zu_msg_parse. The library's warnings and errors
// are reported too; every other line passes by untouched, and costs no
// allocation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "log_entry.h"
#include "zu/zu.hpp"

namespace zu::tool {

enum class Direction { kUnknown, kOut, kIn };

// One protocol line found in the log. The views point into the log text
// and stay valid while the sink handles the message.
struct LogMessage {
  size_t line_number = 0;  // of the log line that carries it, from 1
  std::string_view time;   // empty when the log shows none
  int64_t pid = -1;
  int64_t tid = -1;
  std::optional<std::string_view> channel;  // "modem", a socket's name, or none
  Direction direction = Direction::kUnknown;
  std::string_view line;  // as it appears in the log
  bool masked = false;    // from zu_msg_sensitive_print
  bool cut = false;     // the log cut it short: never decoded
  msg_ptr record;       // the decoded line; null when cut or not decodable
  std::vector<const char *> hidden;  // fields the masked line hides
};

// A warning or error line of the library (priority W, E or F, or a message
// that begins with "(WARNING) " or "(ERROR) "); views as in LogMessage.
struct LogNotice {
  size_t line_number = 0;
  std::string_view time;
  char priority = 0;
  std::string_view text;  // the message behind its sub-tag and thread tag
};

class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void message(LogMessage &message) = 0;
  virtual void notice(const LogNotice &notice) = 0;
};

// Reads log text line by line and hands what it finds to a sink.
class LogReader {
 public:
  explicit LogReader(LogSink &sink) : sink_(sink) {}

  // Reads text made of whole lines, each ending with "\n" (the last may
  // lack it); a line may end with "\r\n".
  void read(std::string_view text);
  // Reads one line, without its line end.
  void read_line(std::string_view line);

  size_t lines_read() const { return line_number_; }

 private:
  struct Pending {  // a thread's last socket traffic line
    std::string channel;
    Direction direction;
    int64_t length;  // its byte count
    bool armed;      // the thread has logged nothing since
  };
  using ThreadKey = std::pair<int64_t, int64_t>;
  struct ThreadKeyHash {
    size_t operator()(const ThreadKey &key) const { return std::hash<int64_t>()(key.first * 1000003 ^ key.second); }
  };

  void entry(const LogEntry &entry);
  void take_line(const LogEntry &entry, std::string_view line, bool whole, bool masked,
                 std::optional<std::string_view> channel, Direction direction);

  LogSink &sink_;
  size_t line_number_ = 0;
  std::optional<LogEntry> long_header_;  // a long-format header seen; its message is next
  std::string long_time_;
  std::unordered_map<ThreadKey, Pending, ThreadKeyHash> pending_;
  std::unordered_map<ThreadKey, bool, ThreadKeyHash> write_unfinished_;
  std::string scratch_;
};

// Decodes the message's line (copied into scratch, which is reused); for a
// masked line, marks the fields the masked form hides instead of guessing
// them.
void decode_message(LogMessage &message, std::string &scratch);

// The number of newlines in text.
size_t count_newlines(std::string_view text);

// The longest message the library's print function writes (it cuts a line
// at ZU_LOG_LINE_MAX characters): a message that long may have been cut. A
// line cut shorter, as by liblog's __android_log_print at 1023 characters,
// has lost its closing "]" or its count, which the reader checks too.
inline constexpr size_t kLogPrintMax = ZU_LOG_LINE_MAX;

}  // namespace zu::tool
