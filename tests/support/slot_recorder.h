// Puts recording functions into the four print slots, so that a test sees
// each log call as made (slot, priority, tag, sub-tag, tag flag, format) and
// each line as printed, with the slot it came from.
#pragma once

#include <ostream>
#include <string>
#include <vector>

#include "support/log_capture.h"

namespace zu::test {

// A log call as the library made it.
struct SlotCall {
  int slot;
  int priority;
  std::string tag;
  std::string subtag;
  int tag_flag;
  std::string format;
  std::string text;  // the format applied to its arguments
};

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

// The expected line of a call with tag flag 1.
inline SlotLine tagged(int slot, int priority, const std::string &subtag, const std::string &message) {
  return {slot, priority, 1, subtag + " " + message};
}

// While alive, every slot records each call (from any thread) and prints it
// at every level through the library's printer; the lines are captured. The
// slots are put back afterwards. No thread of the test is registered for a
// thread tag.
class SlotRecorder {
 public:
  SlotRecorder();
  ~SlotRecorder();
  SlotRecorder(const SlotRecorder &) = delete;
  SlotRecorder &operator=(const SlotRecorder &) = delete;

  std::vector<SlotCall> calls() const;
  std::vector<SlotLine> lines() const;
  void clear();

 private:
  LogCapture capture_;
};

}  // namespace zu::test
