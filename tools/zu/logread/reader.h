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
// quotes one is passed by. In the layouts that show no tag (thread, raw,
// Studio's compact view) a
// line is the library's when it begins with one of the library's sub-tags,
// as long as the input has shown no entry with the tag.
//
// The reader routes each line and owns one part per concern, which it
// calls in order: the skim over the lines of other programs (skim.h), a bug
// report's repeats (repeats.h), the clock segments (clock_segments.h), the
// names of processes (known_processes.h), the pairing of data lines with
// traffic lines (pairing.h), and the decoding of each message (decoding.h).
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>

#include "clock_segments.h"
#include "drop_marks.h"
#include "entry.h"
#include "known_processes.h"
#include "line_kinds.h"
#include "pairing.h"
#include "repeats.h"
#include "settling.h"
#include "sink.h"

namespace zu::logread {

// The longest line the reader reads: an entry of liblog holds at most 5 KiB
// (LOGGER_ENTRY_MAX_LEN), which -v printable may write four times as long,
// behind a header. A longer line is unreadable.
inline constexpr size_t kMaxLineBytes = 4 * 5 * 1024 + 512;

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
  // Goes on in the next file of one capture (a rotated set: the older file
  // first): records name file, whose lines count from 1 again, and pairing,
  // clocks and processes carry on across the boundary.
  void next_file(std::string_view file);
  // After the last line: hands on what waits for lines that did not come.
  void finish();
  // The input pauses (a followed log): hands on what waits for later lines
  // as the lines so far tell it. An entry left open waits on.
  void pause() { out_.settle_all(); }

  size_t lines_read() const { return line_number_; }
  const ReadCounts &counts() const { return counts_; }

 private:
  enum class Mode {
    kUndecided,  // no entry of the library yet: any line may be one
    kTagged,     // entries carry the tag: only lines with it are read
    kTagless,    // thread, compact or raw layout: every line is read
    kPidcat,     // pidcat's output: every line is read, for the tags it leaves blank
  };
  bool reads_every_line() const { return mode_ == Mode::kTagless || mode_ == Mode::kPidcat; }

  void take_line(std::string_view line, bool last_of_input);
  void name_process(const ProcessName &process);
  void divider(std::string_view line);
  void section(std::string_view line);
  void segment_started(SegmentStart why);
  void entry(const LogEntry &entry);
  bool continues_open_entry(const LogEntry &entry);
  bool continues_indented(std::string_view line);
  void extend_open_entry(std::string_view separator, std::string_view rest);
  bool pidcat_line(std::string_view line);
  void close_open_entry();
  void read_entry(const LogEntry &entry, bool may_continue);
  bool drop_mark_of_other_tag(std::string_view line);
  void dropped(const LogEntry &entry, const DropMark &mark);
  LogPlace place(const LogEntry &entry) const;
  void modem_write(const LogEntry &entry, const LibraryLine &line, const ModemWrite &write, bool may_be_cut);
  void socket_data(const LogEntry &entry, const LibraryLine &line, const SocketData &data, bool may_be_cut);
  void take_message(const LogEntry &entry, const LibraryLine &from, LineKind kind, std::string_view line,
                    bool whole, bool masked, const Channel *channel, bool ambiguous, bool unfinished = false);

  // An entry whose message logcat printed over several lines, each with
  // the same header: its first lines, until one shows that it goes on.
  struct OpenEntry {
    LogEntry entry;
    std::string time;
    std::string message;
    size_t line_number = 0;
  };

  Settling out_;  // everything for the sink goes through it
  std::string_view file_;
  size_t line_number_ = 0;
  ReadCounts counts_;
  Mode mode_ = Mode::kUndecided;
  bool last_of_input_ = false;    // the line being read ends the input without a line end
  bool after_long_header_ = false;  // the line before was a long-format header of another tag
  std::optional<LogEntry> long_header_;  // a long-format header of the tag; its message is next
  std::string long_time_;
  std::optional<OpenEntry> open_entry_;
  std::optional<LogEntry> long_message_;  // the header of a long-format entry left open
  size_t entry_line_ = 0;  // the line the entry being read began on
  std::unordered_set<int64_t> library_pids_;  // of this boot
  std::optional<int64_t> last_library_pid_;   // in library_pids_ already: most entries are of the pid before

  ClockSegments clock_;
  Pairing pairing_;  // within a segment
  SectionRepeats repeats_;
  KnownProcesses processes_;  // of this boot
  std::string scratch_;
  std::string plain_;    // the line being read without its colour escapes, where it held any inside
  size_t pidcat_column_ = 0;  // where the message of pidcat's line before began, when its tag was the library's
  std::string created_;  // the process whose start pidcat told, until the line with its pid
};

// The longest message the library's print function writes (it cuts a line
// at ZU_LOG_LINE_MAX characters), and the longest that liblog's
// __android_log_print writes (1023): a message that long may have been cut. A line cut elsewhere
// has lost its closing "]" or its count, which the reader checks too.
inline constexpr size_t kLogPrintMax = ZU_LOG_LINE_MAX;
inline constexpr size_t kAndroidLogPrintMax = 1023;

}  // namespace zu::logread
