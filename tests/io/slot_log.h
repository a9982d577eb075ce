// Log capture that also records the print slot of every line.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace zu::test {

// A captured line: the slot it was logged on, its priority, the tag flag it
// was logged with, and its text as printed (sub-tag, space, message).
struct SlotLine {
  int slot;
  int priority;
  int tag_flag;
  std::string text;
  bool operator==(const SlotLine &) const = default;
};

inline std::ostream &operator<<(std::ostream &out, const SlotLine &line) {
  return out << "{slot " << line.slot << ", priority " << line.priority << ", tag flag " << line.tag_flag << ", \"" << line.text << "\"}";
}

// While alive, all four slots print, and each line is recorded with its slot
// and tag flag. No thread of the test is registered for a thread tag.
class SlotLog {
 public:
  SlotLog();
  ~SlotLog();
  SlotLog(const SlotLog &) = delete;
  SlotLog &operator=(const SlotLog &) = delete;

  std::vector<SlotLine> lines() const;
  void clear();

 private:
  LogCapture capture_;
};

// The expected line of a call with tag flag 1.
inline SlotLine tagged(int slot, int priority, const std::string &subtag, const std::string &message) {
  return {slot, priority, 1, subtag + " " + message};
}

}  // namespace zu::test
