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
#pragma once

#include <cstdint>
#include <string_view>

#include "zu/log.h"

namespace zu::logread {

inline constexpr std::string_view kLibraryTag = ZU_LOG_TAG;
// How a line of the process layout ends: the tag after the message.
inline constexpr std::string_view kProcessTagEnd = "  (" ZU_LOG_TAG ")";

// One entry of the library's tag. The views point into the line given.
struct LogEntry {
  std::string_view time;  // as the log shows it; empty when it shows none
  int64_t pid = -1;       // -1 when the log does not show it
  int64_t tid = -1;
  char priority = 0;      // 'V', 'D', 'I', 'W', 'E', 'F'; 0 when not shown
  std::string_view message;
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

// Whether line has the shape of a long-format header, "[ ... ]", of any tag.
inline bool is_long_header_shape(std::string_view line) { return line.starts_with("[ ") && line.ends_with(" ]"); }

// line without the colour escapes of -v color before and after it.
std::string_view strip_colour(std::string_view line);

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
