// The lines of a capture that name a process: the activity manager's
// start of a process, and the rows of a process table ("ps") in a bug
// report. The library's own lines show only pids.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace zu::logread {

// The longest name taken: Android's process names are far shorter.
inline constexpr size_t kMaxProcessNameBytes = 255;

struct ProcessName {
  int64_t pid = -1;
  std::string_view name;  // a view into the line
};

// The text the reader's fast pass stops at: every start line holds it.
inline constexpr std::string_view kProcessStartMark = "t p";

// An activity manager line that starts a process, in either form:
//   "... ActivityManager: Start proc 29642:com.whatsapp/u0a197 for ..."
//   "I/ActivityManager(  307): Start proc com.android.settings for ...: pid=440 uid=1000 ..."
// under the tag ActivityManager, before the message or behind it.
// With message_only, line is the message of a long-format entry (its
// header, the line before, names the tag) and begins with "Start proc ".
bool recognise_process_start(std::string_view line, bool message_only, ProcessName &found);

// The columns of a process table, from its header line: "PID" and, in a
// table of threads, "TID"; the name is the last column ("NAME" or "CMD").
struct ProcessTable {
  size_t pid_column = 0;
  size_t tid_column = 0;  // columns when the table has none
  size_t columns = 0;
};

// Whether line is the header of a process table.
bool recognise_process_table(std::string_view line, ProcessTable &table);

// Whether line is a row of the table. found is its pid and name, the last
// column without folders when it is a path; the name is empty for a row
// that is not a process's (in a table of threads, all but the main thread).
bool recognise_process_row(std::string_view line, const ProcessTable &table, ProcessName &found);

}  // namespace zu::logread
