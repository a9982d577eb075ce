/*
 * Learns which process a pid belongs to, from the activity manager's start lines and from process
 * tables. A table's header must be recognised first, since rows are read by the column positions
 * it gives. Names are views into the line, so a caller that keeps one must copy it.
 */
#include "process_names.h"

#include <charconv>

namespace zu::logread {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kStart = "Start proc ";
constexpr std::string_view kBlanks = " \t";

bool is_name(std::string_view name) { return !name.empty() && name.size() <= kMaxProcessNameBytes; }

bool read_pid(std::string_view digits, int64_t &pid) {
  if (digits.empty()) return false;
  auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
  // from_chars takes a leading '-', so negative pids are refused here.
  return error == std::errc() && end == digits.data() + digits.size() && pid >= 0;
}

// The next whitespace-separated word of text from pos, moving pos past it.
std::string_view next_word(std::string_view text, size_t &pos) {
  size_t start = text.find_first_not_of(kBlanks, pos);
  if (start == npos) {
    pos = text.size();
    return {};
  }
  size_t end = text.find_first_of(kBlanks, start);
  if (end == npos) end = text.size();
  pos = end;
  return text.substr(start, end - start);
}

}  // namespace

bool recognise_process_start(std::string_view line, bool message_only, ProcessName &found) {
  size_t at = line.find(kStart);
  if (at == npos) return false;
  // The tag before the message, or behind it (-v process).
  const bool tagged = line.substr(0, at).find("ActivityManager") != npos || line.ends_with("(ActivityManager)");
  // A message on its own shows no tag, so its position at the very start has to do instead.
  if (message_only ? at != 0 : !tagged) return false;
  std::string_view rest = line.substr(at + kStart.size());
  size_t word_end = rest.find(' ');
  if (word_end == npos) return false;
  std::string_view word = rest.substr(0, word_end);
  // "29642:com.whatsapp/u0a197": the pid, the name and the user.
  size_t colon = word.find(':');
  int64_t pid = -1;
  // A number before the first colon decides the form. In "12:com.foo:remote/u0a1" the name is
  // "com.foo:remote"; in "com.foo:remote for ..." the part before the colon is no number, and the
  // search for ": pid=" below takes over.
  if (colon != npos && read_pid(word.substr(0, colon), pid)) {
    std::string_view name = word.substr(colon + 1);
    name = name.substr(0, name.find('/'));
    if (!is_name(name)) return false;
    found = {pid, name};
    return true;
  }
  // "com.android.settings for broadcast ...: pid=440 uid=1000 ...".
  size_t pid_at = rest.find(": pid=", word_end);
  if (pid_at == npos || !is_name(word)) return false;
  std::string_view digits = rest.substr(pid_at + 6);
  digits = digits.substr(0, digits.find(' '));
  if (!read_pid(digits, pid)) return false;
  found = {pid, word};
  return true;
}

bool recognise_process_table(std::string_view line, ProcessTable &table) {
  bool pid = false, tid = false, name = false;
  size_t pos = 0, column = 0;
  for (std::string_view word = next_word(line, pos); !word.empty(); word = next_word(line, pos), ++column) {
    // Set anew for each word, so in the end it tells of the last column only, which is where a
    // row's name is read.
    name = word == "NAME" || word == "CMD";
    if (word == "PID" && !pid) {
      table.pid_column = column;
      pid = true;
    } else if (word == "TID" && !tid) {
      table.tid_column = column;
      tid = true;
    }
  }
  table.columns = column;
  // One past the last column marks a table without thread ids; recognise_process_row tests for
  // this value.
  if (!tid) table.tid_column = column;
  return pid && name;
}

bool recognise_process_row(std::string_view line, const ProcessTable &table, ProcessName &found) {
  size_t pos = 0, column = 0;
  std::string_view pid_text, tid_text, last;
  for (std::string_view word = next_word(line, pos); !word.empty(); word = next_word(line, pos), ++column) {
    if (column == table.pid_column) pid_text = word;
    if (column == table.tid_column) tid_text = word;
    last = word;
  }
  // A row may hold a column more than its header (the state of old tables).
  int64_t pid = -1, tid = -1;
  if (column < table.columns || !read_pid(pid_text, pid)) return false;
  // Without a TID column each row counts as a process; with one, only the row whose tid equals its
  // pid.
  bool process = table.tid_column == table.columns || (read_pid(tid_text, tid) && tid == pid);
  // "/system/bin/netd" becomes "netd", while "[kworker/0:1]" stays whole as it does not begin with
  // a slash.
  if (last.starts_with('/')) last = last.substr(last.rfind('/') + 1);
  // A thread's row, or a name empty or too long, still returns true with no name, so that the
  // reader does not take it for the table's end.
  found = {pid, process && is_name(last) ? last : std::string_view()};
  return true;
}

}  // namespace zu::logread
