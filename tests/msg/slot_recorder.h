// Puts recording functions into the four print slots, so that a test sees
// each log call as made: slot, priority, tag, sub-tag, tag flag and format.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "support/log_capture.h"
#include "zu/log.h"

namespace zu::test {

struct SlotCall {
  int slot;
  int priority;
  std::string tag;
  std::string subtag;
  int tag_flag;
  std::string format;
  std::string text;  // the format applied to its arguments
};

inline std::vector<SlotCall> &slot_calls() {
  static std::vector<SlotCall> calls;
  return calls;
}

template <int Slot>
ZU_PRINTF(5, 6)
int record_slot_call(int priority, const char *tag, const char *subtag, int tag_flag, const char *fmt, ...) {
  char text[2048];
  va_list args;
  va_start(args, fmt);
  vsnprintf(text, sizeof text, fmt, args);
  va_end(args);
  slot_calls().push_back({Slot, priority, tag, subtag, tag_flag, fmt, text});
  return 0;
}

// While alive, every slot records instead of printing; the LogCapture base
// puts the slots back afterwards.
class SlotRecorder : public LogCapture {
 public:
  SlotRecorder() {
    slot_calls().clear();
    zu_print_lv[0] = record_slot_call<0>;
    zu_print_lv[1] = record_slot_call<1>;
    zu_print_lv[2] = record_slot_call<2>;
    zu_print_lv[3] = record_slot_call<3>;
  }
  const std::vector<SlotCall> &calls() const { return slot_calls(); }
};

}  // namespace zu::test
