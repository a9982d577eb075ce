// The repeats of a bug report: its sections (and a tombstone's tail of the
// log) are captures of the same log, whose entries may repeat those of
// earlier sections. An entry is known by a hash of its time, ids and
// message.
#pragma once

#include <cstdint>
#include <unordered_set>

#include "entry.h"

namespace zu::logread {

class SectionRepeats {
 public:
  // A section begins: the entries of the ones before it are the repeats.
  void start_section();
  // Whether entry repeats one of an earlier section; remembers it for the
  // sections to come otherwise. False outside a bug report.
  bool repeated(const LogEntry &entry) { return bug_report_ && repeats_earlier(entry); }

 private:
  bool repeats_earlier(const LogEntry &entry);

  bool bug_report_ = false;
  std::unordered_set<uint64_t> earlier_sections_;
  std::unordered_set<uint64_t> this_section_;
};

}  // namespace zu::logread
