/*
 * Tells repeated entries by hash: new hashes gather in this_section_, and start_section moves them
 * into earlier_sections_, the only set that is searched.
 */
#include "repeats.h"

#include <functional>
#include <string_view>

namespace zu::logread {
namespace {

uint64_t entry_hash(const LogEntry &entry) {
  std::hash<std::string_view> hash;
  uint64_t h = hash(entry.message);
  h = h * 1000003 ^ hash(entry.time);
  h = h * 1000003 ^ static_cast<uint64_t>(entry.pid);
  return h * 1000003 ^ static_cast<uint64_t>(entry.tid);
}

}  // namespace

void SectionRepeats::start_section() {
  bug_report_ = true;
  earlier_sections_.merge(this_section_);
  this_section_.clear();
}

// Equal entries within one section are both kept, since a match in this_section_ is not looked
// for.
bool SectionRepeats::repeats_earlier(const LogEntry &entry) {
  uint64_t hash = entry_hash(entry);
  if (earlier_sections_.contains(hash)) return true;
  this_section_.insert(hash);
  return false;
}

}  // namespace zu::logread
