// Recognises the entries of libzu's log tag in Android log text, in the
// layouts people have: logcat's threadtime, brief, time and long formats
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

// The time of the log in seconds, for differences between entries of one
// capture; false when time is not in a layout the log writes.
bool time_in_seconds(std::string_view time, double &seconds);

}  // namespace zu::logread
