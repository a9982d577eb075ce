// Recognises the entries of libzu's log tag in Android log text, in the
// layouts people have: logcat's threadtime, brief, time, long, tag,
// process, thread and raw formats
// (with the uid, year, epoch, usec, nsec, zone and printable modifiers), the
// system log section of a bug report (threadtime) and the layout that the
// host's liblog writes to standard error.
//
//   threadtime  "03-14 09:26:53.015  1234  1240 I [duri_va]: MESSAGE"
//   + uid       "03-14 09:26:53.015  1000  1234  1240 I [duri_va]: MESSAGE"
//   brief       "I/[duri_va]( 1234): MESSAGE"
//   time        "03-14 09:26:53.015 I/[duri_va]( 1234): MESSAGE"
//   long        "[ 03-14 09:26:53.015  1234: 1240 I/[duri_va] ]", then the
//               MESSAGE on the next line and a blank line
//   stderr      "[duri_va] I 03-14 09:26:53  1234  1240 MESSAGE"
//   tag         "I/[duri_va]: MESSAGE"
//   process     "I( 1234) MESSAGE  ([duri_va])"
//   thread      "I( 1234: 1240) MESSAGE", without the tag
//   raw         "MESSAGE", without the tag
// -v color puts an escape sequence before a line and "\x1b[0m" after it.
// The modifiers change the time ("2026-03-14 09:26:53.015" with year,
// "1773480413.015" with epoch, ".015123" with usec, ".015123456" with nsec,
// " +0000" behind it with zone) and add the uid: a word before the pid in
// threadtime, "(UID:PID)" in brief and time, "UID:PID:TID" in long.
// printable writes every byte outside printable ASCII as "\xHH".
//
// The text forms engineers paste from other viewers of the log:
//   studio      "2026-03-14 09:26:53.015  1234-1240 [duri_va]   com.example.zud   I  MESSAGE",
//               Android Studio's Logcat window copied as text: date and
//               time, pid-tid (or the pid alone), the tag and the package
//               padded to their columns ("pid-1234" for a process without a
//               package), the level (A for assert) and two blanks
//   compact     "09:26:53.015  I  MESSAGE", its compact view, without the tag
//   pidcat      "    [duri_va]  I  MESSAGE": the tag right-aligned in its
//               column, blank where it repeats the tag of the line before,
//               the level between blanks (in a coloured box), two blanks
// Both indent the lines that go on with a message to the message's column:
// Studio the message's next line, pidcat its wrap at the terminal's width.
// pidcat shows no pid; its lines of a process's start and end do:
//   "    Process com.example.zud created for com.example.zud/.Main",
//   "    PID: 1234   UID: 10123   GIDs: ...", "    Process com.example.zud (PID: 1234) ended".
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "zu/log.h"

namespace zu::logread {

inline constexpr std::string_view kLibraryTag = ZU_LOG_TAG;
// How a line of the process layout ends: the tag after the message.
inline constexpr std::string_view kProcessTagEnd = "  (" ZU_LOG_TAG ")";

// How the lines that go on with an entry's message are printed.
enum class Indented {
  kNo,     // each with a header of its own, when at all
  kLines,  // indented to the message's column, each the message's next line (Studio)
  kWrap,   // indented to the message's column, the message cut at a width (pidcat)
};

// One entry of the library's tag. The views point into the line given.
struct LogEntry {
  std::string_view time;  // as the log shows it; empty when it shows none
  int64_t pid = -1;       // -1 when the log does not show it
  int64_t tid = -1;
  char priority = 0;      // 'V', 'D', 'I', 'W', 'E', 'F'; 0 when not shown
  std::string_view message;
  std::string_view package;  // the process's package, where the form shows it (Studio)
  Indented indented = Indented::kNo;
  size_t message_column = 0;  // where message begins in its line, for kLines and kWrap
};

enum class EntryShape {
  kNone,        // not an entry of the library's tag
  kEntry,       // a whole entry: header and message
  kLongHeader,  // a long-format header: its message is the next line
};

// Recognises line (without its line end) as an entry of the library's tag;
// tag_at is where kLibraryTag begins in line. Fills entry for kEntry and,
// all but the message, for kLongHeader.
EntryShape recognise_entry(std::string_view line, size_t tag_at, LogEntry &entry);

// Recognises line as an entry of another tag, in the layouts that show the
// tag before the message (threadtime, brief, time, tag), where blanks may
// pad the tag.
bool recognise_entry_of(std::string_view line, std::string_view tag, LogEntry &entry);

// Recognises a line of the process layout, "P( [UID:]PID) MESSAGE  (TAG)",
// that ends with kProcessTagEnd.
bool recognise_process_entry(std::string_view line, LogEntry &entry);

// Recognises the header of the thread layout, "P( [UID:]PID: TID) MESSAGE",
// which shows no tag: whether the message is the library's is for its
// content to say.
bool recognise_thread_entry(std::string_view line, LogEntry &entry);

// Recognises a line of Studio's compact view, "TIME  P  MESSAGE", which
// shows no tag: whether the message is the library's is for its content
// to say.
bool recognise_compact_entry(std::string_view line, LogEntry &entry);

// Recognises a line of pidcat whose tag column is blank: the entry repeats
// the tag of the line before, whose message began at message_column.
bool recognise_pidcat_repeat(std::string_view line, size_t message_column, LogEntry &entry);

// The rest of an entry's message that line holds when it is indented to
// message_column; false when it is not.
bool indented_rest(std::string_view line, size_t message_column, std::string_view &rest);

// A process that pidcat says started ("PID: N   UID: ..." after the line
// "Process NAME created for ...", given as created) or ended ("Process
// NAME (PID: N) ended"): its pid and name, views into the lines.
enum class PidcatProcess { kNone, kCreated, kPid, kEnded };
PidcatProcess recognise_pidcat_process(std::string_view line, std::string_view &name, int64_t &pid);

// Whether line has the shape of a long-format header, "[ ... ]", of any tag.
inline bool is_long_header_shape(std::string_view line) { return line.starts_with("[ ") && line.ends_with(" ]"); }

// line without the colour escapes of -v color before and after it.
std::string_view strip_colour(std::string_view line);
// line without any colour escape (pidcat colours its columns), in plain
// where it held one inside.
std::string_view strip_all_colour(std::string_view line, std::string &plain);

// A time of the log in seconds from 1970, for differences between entries
// of one capture; month 1 to 12 when it shows a date (0 for epoch seconds);
// dated when it shows its year (or is epoch seconds).
struct LogTime {
  double seconds = 0;
  int64_t month = 0;
  bool dated = false;
};
// Days from 1970-01-01 to year-month-day in the proleptic Gregorian calendar.
constexpr int64_t days_from_civil(int64_t year, int64_t month, int64_t day) {
  year -= month <= 2;
  int64_t era = (year >= 0 ? year : year - 399) / 400;
  int64_t year_of_era = year - era * 400;
  int64_t day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
  int64_t day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  return era * 146097 + day_of_era - 719468;
}

// Reads time as the log shows it, taking year_if_none where it shows no
// year; false when time is not in a layout the log writes.
bool read_time(std::string_view time, int64_t year_if_none, LogTime &read);

}  // namespace zu::logread
