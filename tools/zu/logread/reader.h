// The log reader: recovers the protocol lines that libzu's log lines carry
// from Android log text (the layouts of entry.h) and hands them to a sink:
//   - the data line of zu_mdlk_write: a line sent to the modem;
//   - the socket traffic lines and the "Data:[LINE]" line that follows them
//     from the same thread: a line sent or received on a socket;
//   - the lines of zu_msg_sensitive_print, masked on a release build.
// (line_kinds.h recognises each.) Each line is decoded with zu_msg_parse.
// The library's warnings and errors are handed on as notices, the starts of
// clock segments as segments, the names of processes (process_names.h) as
// process names; every other line passes by untouched, and costs no
// allocation.
//
// A message is the library's own entry: a line under another tag that
// quotes one is passed by. In the layouts that show no tag (thread, raw) a
// line is the library's when it begins with one of the library's sub-tags,
// as long as the input has shown no entry with the tag.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "entry.h"
#include "line_kinds.h"
#include "process_names.h"
#include "sink.h"

namespace zu::logread {

// The longest line the reader reads: an entry of liblog holds at most 5 KiB
// (LOGGER_ENTRY_MAX_LEN), which -v printable may write four times as long,
// behind a header. A longer line is unreadable.
inline constexpr size_t kMaxLineBytes = 4 * 5 * 1024 + 512;

// The most pids a reader names at once: more than a device runs in a boot,
// so that no capture makes the names grow without end.
inline constexpr size_t kMaxNamedPids = 1 << 16;

// What a reader has seen so far.
struct ReadCounts {
  size_t library_lines = 0;  // lines that carry the tag, or begin with a sub-tag in a layout without tags
  size_t entries = 0;        // of those, the entries read
  size_t messages = 0;
  size_t undecoded = 0;   // messages cut short or without a known keyword
  size_t unreadable = 0;  // lines too long to read
  size_t repeats = 0;     // entries of a bug report passed by as repeats of earlier ones
};

// Reads the text of one input and hands what it finds to a sink. Pairing
// and clocks never reach from one reader into another.
class LogReader {
 public:
  // file names the input in every record; the reader keeps the view. The
  // first segment of the file is handed to the sink here.
  LogReader(LogSink &sink, std::string_view file);

  // Reads text made of whole lines, each ending with "\n", but for a last
  // line at the end of the input; a line may end with "\r\n" (or more CRs).
  void read(std::string_view text);
  // Reads one line, without its line end.
  void read_line(std::string_view line) { take_line(line, false); }
  // Counts a line that is too long to read and reports it to the sink.
  void unreadable_line();

  size_t lines_read() const { return line_number_; }
  const ReadCounts &counts() const { return counts_; }

 private:
  enum class Mode {
    kUndecided,  // no entry of the library yet: any line may be one
    kTagged,     // entries carry the tag: only lines with it are read
    kTagless,    // thread or raw layout: every line is read
  };
  // A socket traffic line that a data line may follow.
  struct Traffic {
    std::string thread_tag;  // "[PS2:67]", or empty
    std::string channel;
    Direction direction;
    int64_t length;  // its byte count
    size_t entry;    // ReadCounts::entries when it was read
  };
  using ThreadKey = std::pair<int64_t, int64_t>;  // pid, tid (-1 when not shown)
  struct ThreadKeyHash {
    size_t operator()(const ThreadKey &key) const { return std::hash<int64_t>()(key.first * 1000003 ^ key.second); }
  };
  // Where a data line's channel came from.
  struct Owner {
    const Traffic *traffic = nullptr;  // none when no traffic line owns it
    bool ambiguous = false;
    bool short_of_count = false;  // its text is shorter than the traffic line's count
  };

  void take_line(std::string_view line, bool last_of_input);
  bool is_candidate(std::string_view rest) const;
  bool process_table_line(std::string_view line);
  void name_process(const ProcessName &process);
  void divider(std::string_view line);
  void section(std::string_view line);
  bool repeated(const LogEntry &entry);
  void entry(const LogEntry &entry);
  LogPlace place(const LogEntry &entry) const;
  void clock(const LogEntry &entry);
  void start_segment(SegmentStart why);
  Owner owner_of(const LogEntry &entry, const LibraryLine &line, const SocketData &data);
  void traffic(const LogEntry &entry, const LibraryLine &line, const logread::Traffic &traffic);
  void modem_write(const LogEntry &entry, const ModemWrite &write, bool may_be_cut);
  void socket_data(const LogEntry &entry, const LibraryLine &line, const SocketData &data, bool may_be_cut);
  void take_message(const LogEntry &entry, LineKind kind, std::string_view line, bool whole, bool masked,
                    const Traffic *traffic, bool ambiguous);

  LogSink &sink_;
  std::string_view file_;
  size_t line_number_ = 0;
  ReadCounts counts_;
  Mode mode_ = Mode::kUndecided;
  bool last_of_input_ = false;    // the line being read ends the input without a line end
  bool after_long_header_ = false;  // the line before was a long-format header of another tag
  std::optional<LogEntry> long_header_;  // a long-format header of the tag; its message is next
  std::string long_time_;

  // Clock segments.
  size_t segment_ = 0;
  std::optional<double> last_seconds_;
  int64_t year_ = 2000;  // the year of times that show none, counted on at each December-January turn
  int64_t last_month_ = 0;
  std::vector<std::string> buffers_;  // the buffers whose "beginning of" divider has been seen
  std::string last_time_;  // the text of time_
  LogTime time_;
  bool timed_ = false;

  // Pairing, within a segment.
  std::unordered_map<ThreadKey, std::vector<Traffic>, ThreadKeyHash> traffic_;
  std::unordered_map<ThreadKey, bool, ThreadKeyHash> write_unfinished_;

  // Repeats in a bug report: the entries of earlier sections, and of this one.
  bool bug_report_ = false;
  std::unordered_set<uint64_t> earlier_sections_;
  std::unordered_set<uint64_t> this_section_;

  // Process names, of this boot: from the activity manager's start lines
  // and a bug report's process table (read while section_started_ or
  // process_table_ says a line may belong to one).
  std::unordered_map<int64_t, std::string> names_;
  bool section_started_ = false;  // the line before began a section of a bug report
  std::optional<ProcessTable> process_table_;

  std::string scratch_;
};

// Decodes the message's line (copied into scratch, which is reused); for a
// masked line, marks the fields the masked form hides instead of guessing
// them.
void decode_message(LogMessage &message, std::string &scratch);

// The longest message the library's print function writes (it cuts a line
// at ZU_LOG_LINE_MAX characters), and the longest that liblog's
// __android_log_print writes (1023): a message that long may have been cut. A line cut elsewhere
// has lost its closing "]" or its count, which the reader checks too.
inline constexpr size_t kLogPrintMax = ZU_LOG_LINE_MAX;
inline constexpr size_t kAndroidLogPrintMax = 1023;

}  // namespace zu::logread
