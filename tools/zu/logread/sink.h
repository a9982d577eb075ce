// What the log reader hands on: each protocol message, each warning or
// error of the library, and each clock segment, in the order of the input.
// A sink is one kind of output (timeline, JSON, summary, diagram); it knows
// nothing of layouts. The records' views point into the text being read
// and into the reader's own state: they are valid during the call only, so
// a sink that keeps something copies it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "zu/zu.hpp"

namespace zu::logread {

enum class Direction { kUnknown, kOut, kIn };

// "out", "in", or null for kUnknown.
inline const char *direction_name(Direction direction) {
  switch (direction) {
    case Direction::kOut: return "out";
    case Direction::kIn: return "in";
    case Direction::kUnknown: break;
  }
  return nullptr;
}

// The library line that carried a message.
enum class LineKind {
  kModemWrite,   // "[MDLK] zu_mdlk_write end, ret:N, buf:[LINE](N)"
  kSocketData,   // "[SKT] Data:[LINE]", after its traffic line
  kMaskedPrint,  // "[ZUA] zu_msg_sensitive_print: [LINE](N)"
};

// Where and when an entry of the log was.
struct LogPlace {
  std::string_view file;   // the input's name as given; "-" for standard input
  size_t line_number = 0;  // of the log line that carries the entry, from 1
  size_t segment = 0;      // the clock segment of the capture (LogSegment::number)
  std::string_view time;   // as the log shows it; empty when it shows none
  // The time in seconds on the file's clock, the year inferred where the
  // log shows none; comparable only within one segment. None without time.
  std::optional<double> seconds;
};

// One protocol line found in the log.
struct LogMessage : LogPlace {
  int64_t pid = -1;        // -1 when the log does not show it
  int64_t tid = -1;
  // The process's name, where the capture has named it before in this boot
  // (LogProcessName); empty when not known yet.
  std::string_view process;
  LineKind kind = LineKind::kSocketData;
  std::optional<std::string_view> channel;  // "modem", a socket's name, or none
  Direction direction = Direction::kUnknown;
  // A data line that more than one traffic line could own: channel and
  // direction are left unknown rather than guessed.
  bool ambiguous = false;
  std::string_view line;  // the protocol line as it appears in the log
  bool masked = false;    // from zu_msg_sensitive_print
  bool cut = false;       // the log cut it short: never decoded
  // What became of it: a send the library warned failed, or a modem write
  // that never wrote all its bytes (the daemon restarted, or the capture
  // ends while it retries). failure is the line that says so, if any.
  bool failed = false;
  std::string_view failure;
  unsigned attempts = 1;  // the writes a modem line took: more when retried
  msg_ptr record;         // the decoded line; null when cut or without a known keyword
  std::vector<const char *> hidden;  // names of the fields a masked line hides

  bool hides(std::string_view field) const {
    for (const char *name : hidden) {
      if (field == name) return true;
    }
    return false;
  }
};

// A warning or error line of the library: priority W, E or F, or a message
// that begins with "(WARNING) " or "(ERROR) ".
struct LogNotice : LogPlace {
  char priority = 0;      // 0 when the layout shows none
  std::string_view text;  // the message behind its sub-tag and thread tag
};

// Why a clock segment begins. Times are comparable, and commands paired
// with answers, only within one segment of one capture.
enum class SegmentStart {
  kFile,       // the first line of a file, which begins a capture
  kNextFile,   // the first line of the next file of a capture (a rotated set): times and pairing carry on
  kClockBack,  // a time earlier than the one before
  kDivider,    // a "--------- beginning of" divider after entries
  kSection,    // a new section of a bug report, or a tombstone's tail of the log
};

struct LogSegment {
  std::string_view file;
  size_t line_number = 0;  // the line that starts it
  size_t number = 0;       // 0, 1, ... within the capture
  SegmentStart why = SegmentStart::kFile;
};

// Whether a segment begins with a file's first line.
inline bool starts_file(SegmentStart why) { return why == SegmentStart::kFile || why == SegmentStart::kNextFile; }

// A line the reader could not read: longer than any log entry, or not in
// any encoding it reads. It counts as a message that did not decode.
struct LogUnreadable {
  std::string_view file;
  size_t line_number = 0;
  std::string_view why;  // "longer than a log entry", ...
};

// A process named by the capture: the activity manager starting it, or a
// row of a bug report's process table. Given once per pid and boot of a
// file, when first known, and again when the name changes. It may come
// after the pid's messages (a bug report lists its processes after its log).
struct LogProcessName {
  std::string_view file;
  size_t line_number = 0;  // the line that names it
  size_t segment = 0;
  int64_t pid = -1;
  std::string_view name;  // "com.android.phone", "imsd"
};

// Entries of a process of the library that the log dropped: the log
// daemon's mark in their place ("uid=1000(system) zud expire 12 lines",
// "... identical 3 lines"), or liblog's dropped-entries event. Messages of
// that process (that thread, where the mark shows one) may be missing here.
struct LogDropped : LogPlace {
  int64_t pid = -1;       // -1 when the log does not show it
  int64_t tid = -1;
  std::string_view process;  // the name the mark gives; empty when none
  int64_t count = 0;         // the entries dropped
  std::string_view why;      // "expire", "identical" or "liblog"
};

// The events of a sink, each with the record it carries: listed once, so
// that LogSink declares each and ForwardingSink and SinkFan hand each on.
#define ZU_LOG_SINK_EVENTS(EVENT)   \
  EVENT(notice, LogNotice)          \
  EVENT(segment, LogSegment)        \
  EVENT(unreadable, LogUnreadable)  \
  EVENT(process_name, LogProcessName) \
  EVENT(dropped, LogDropped)

// Every sink takes the messages; the other events it may pass over.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void message(const LogMessage &message) = 0;
#define ZU_LOG_SINK_IGNORE(event, Record) \
  virtual void event(const Record &) {}
  ZU_LOG_SINK_EVENTS(ZU_LOG_SINK_IGNORE)
#undef ZU_LOG_SINK_IGNORE
  // After the last input. False when the sink's output could not be written.
  virtual bool end() { return true; }
};

// Hands every event on to next, the sink's caller's: a sink that changes
// what goes on (a filter, a flush) overrides only the events it changes.
class ForwardingSink : public LogSink {
 public:
  explicit ForwardingSink(LogSink &next) : next_(next) {}
  void message(const LogMessage &message) override { next_.message(message); }
#define ZU_LOG_SINK_FORWARD(event, Record) \
  void event(const Record &record) override { next_.event(record); }
  ZU_LOG_SINK_EVENTS(ZU_LOG_SINK_FORWARD)
#undef ZU_LOG_SINK_FORWARD
  bool end() override { return next_.end(); }

 private:
  LogSink &next_;
};

// Hands everything to each of several sinks, in the order given; the sinks
// stay the caller's. Every sink is ended, also after one that failed.
class SinkFan : public LogSink {
 public:
  explicit SinkFan(std::vector<LogSink *> sinks) : sinks_(std::move(sinks)) {}
  void message(const LogMessage &message) override { to_each(&LogSink::message, message); }
#define ZU_LOG_SINK_FAN_OUT(event, Record) \
  void event(const Record &record) override { to_each(&LogSink::event, record); }
  ZU_LOG_SINK_EVENTS(ZU_LOG_SINK_FAN_OUT)
#undef ZU_LOG_SINK_FAN_OUT
  bool end() override {
    bool all = true;
    for (LogSink *sink : sinks_) all = sink->end() && all;
    return all;
  }

 private:
  template <class Record>
  void to_each(void (LogSink::*event)(const Record &), const Record &record) {
    for (LogSink *sink : sinks_) (sink->*event)(record);
  }

  std::vector<LogSink *> sinks_;
};

}  // namespace zu::logread
