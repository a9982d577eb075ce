// The names of processes that a capture gives, for one boot: from the
// activity manager's start lines and a bug report's process table. A table
// is the first thing in its section; its rows end at the first line that
// is none.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "process_names.h"

namespace zu::logread {

// The most pids named at once: more than a device runs in a boot, so that
// no capture makes the names grow without end.
inline constexpr size_t kMaxNamedPids = 1 << 16;

class KnownProcesses {
 public:
  // Whether the next line may belong to a process table: the line before
  // began a section, or was a row or the header of a table.
  bool in_table() const { return section_started_ || table_.has_value(); }
  // Reads a line while in_table: true when it belongs to a table; row is
  // the process it names then, if any (its name empty when none).
  bool table_line(std::string_view line, ProcessName &row);
  // A section of a bug report begins: a table may follow.
  void section_started() { section_started_ = true; }
  // A line the reader could not read ends any table.
  void interrupt() {
    section_started_ = false;
    table_.reset();
  }

  // Takes a name for process.pid; the name kept when it is new or another
  // than the one known, null when it is the one known (or there is no room).
  const std::string *name(const ProcessName &process);
  // The name known for pid; empty when none.
  std::string_view name_of(int64_t pid) const;
  // Forgets every name: another boot may have begun.
  void forget() { names_.clear(); }

 private:
  std::unordered_map<int64_t, std::string> names_;
  bool section_started_ = false;  // the line before began a section of a bug report
  std::optional<ProcessTable> table_;
};

}  // namespace zu::logread
