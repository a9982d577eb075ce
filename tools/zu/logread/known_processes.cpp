#include "known_processes.h"

namespace zu::logread {

bool KnownProcesses::table_line(std::string_view line, ProcessName &row) {
  const bool section_started = section_started_;
  section_started_ = false;
  if (table_) {
    if (recognise_process_row(line, *table_, row)) return true;
    table_.reset();
    return false;
  }
  ProcessTable table;
  if (!section_started || !recognise_process_table(line, table)) return false;
  table_ = table;
  return true;
}

const std::string *KnownProcesses::name(const ProcessName &process) {
  if (names_.size() == kMaxNamedPids && !names_.contains(process.pid)) return nullptr;
  std::string &known = names_[process.pid];
  if (known == process.name) return nullptr;
  known.assign(process.name);
  return &known;
}

std::string_view KnownProcesses::name_of(int64_t pid) const {
  if (names_.empty()) return {};
  auto known = names_.find(pid);
  return known != names_.end() ? std::string_view(known->second) : std::string_view();
}

}  // namespace zu::logread
