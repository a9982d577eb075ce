// The log reader: recovers the protocol lines that libzu's log lines carry
// from Android log text (the layouts of entry.h) and hands them to a sink:
//   - the data line of zu_mdlk_write: a line sent to the modem;
//   - the socket traffic lines and the "Data:[LINE]" line that follows them
//     from the same thread: a line sent or received on a socket;
//   - the lines of zu_msg_sensitive_print, masked on a release build.
// (line_kinds.h recognises each.) Each line is decoded with zu_msg_parse.
// The library's warnings and errors are handed on as notices; every other
// line passes by untouched, and costs no allocation.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "entry.h"
#include "line_kinds.h"
#include "sink.h"

namespace zu::logread {

// What a reader has seen so far.
struct ReadCounts {
  size_t messages = 0;
  size_t undecoded = 0;  // messages cut short or without a known keyword
};

// Reads the text of one input and hands what it finds to a sink. Pairing
// and clocks never reach from one reader into another.
class LogReader {
 public:
  // file names the input in every record; the reader keeps the view. The
  // first segment of the file is handed to the sink here.
  LogReader(LogSink &sink, std::string_view file);

  // Reads text made of whole lines, each ending with "\n" (the last may
  // lack it); a line may end with "\r\n".
  void read(std::string_view text);
  // Reads one line, without its line end.
  void read_line(std::string_view line);

  size_t lines_read() const { return line_number_; }
  const ReadCounts &counts() const { return counts_; }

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
  void modem_write(const LogEntry &entry, const ModemWrite &write, bool may_be_cut);
  void socket_data(const LogEntry &entry, const SocketData &data, const Pending *header, bool may_be_cut);
  void take_line(const LogEntry &entry, LineKind kind, std::string_view line, bool whole, bool masked,
                 std::optional<std::string_view> channel, Direction direction);

  LogSink &sink_;
  std::string_view file_;
  size_t line_number_ = 0;
  ReadCounts counts_;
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
// at ZU_LOG_LINE_MAX characters): a message that long may have been cut. A line cut
// shorter, as by liblog's __android_log_print at 1023 characters, has lost
// its closing "]" or its count, which the reader checks too.
inline constexpr size_t kLogPrintMax = ZU_LOG_LINE_MAX;

}  // namespace zu::logread
