#include "support/slot_recorder.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zu::test {
namespace {

// Kept outside the recorder, so that a library thread still logging while a
// recorder goes away finds them alive.
std::mutex slots_mutex;
std::vector<SlotCall> calls_made;  // in the order of the captured lines
zu_print_fn printer = nullptr;

// Records the call and hands its line to the library's printer under one
// lock, so that calls and captured lines stay paired.
template <int Slot>
ZU_PRINTF(5, 6)
int record_and_print(int priority, const char *tag, const char *subtag, int tag_flag, const char *fmt, ...) {
  char message[ZU_LOG_LINE_MAX + 1];
  va_list args;
  va_start(args, fmt);
  vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  std::lock_guard lock(slots_mutex);
  calls_made.push_back({Slot, priority, tag, subtag, tag_flag, fmt, message});
  return printer(priority, tag, subtag, tag_flag, "%s", message);
}

}  // namespace

SlotRecorder::SlotRecorder() {
  std::lock_guard lock(slots_mutex);
  calls_made.clear();
  // Slot 0 prints at every level: it holds the library's printer.
  printer = zu_print_lv[0];
  zu_print_lv[0] = record_and_print<0>;
  zu_print_lv[1] = record_and_print<1>;
  zu_print_lv[2] = record_and_print<2>;
  zu_print_lv[3] = record_and_print<3>;
}

SlotRecorder::~SlotRecorder() {
  std::lock_guard lock(slots_mutex);
  calls_made.clear();
}

std::vector<SlotCall> SlotRecorder::calls() const {
  std::lock_guard lock(slots_mutex);
  return calls_made;
}

std::vector<SlotLine> SlotRecorder::lines() const {
  std::lock_guard lock(slots_mutex);
  std::vector<SlotLine> out;
  std::vector<LogLine> captured = capture_.lines();
  for (size_t i = 0; i < captured.size() && i < calls_made.size(); ++i) {
    out.push_back({calls_made[i].slot, captured[i].priority, calls_made[i].tag_flag, captured[i].text});
  }
  return out;
}

void SlotRecorder::clear() {
  std::lock_guard lock(slots_mutex);
  calls_made.clear();
  capture_.clear();
}

}  // namespace zu::test
