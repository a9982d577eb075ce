#include "slot_log.h"

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace zu::test {
namespace {

std::mutex slots_mutex;
struct Origin {
  int slot;
  int tag_flag;
};
std::vector<Origin> origins;  // slot and tag flag of each captured line, in order
zu_print_fn printer = nullptr;

// Formats the message, notes slot and tag flag and hands the line to the library's
// printer under one lock, so that slots and captured lines stay paired.
template <int Slot>
int slot_printer(int priority, const char *tag, const char *subtag, int tag_flag, const char *fmt, ...) {
  char message[2048];
  va_list args;
  va_start(args, fmt);
  vsnprintf(message, sizeof message, fmt, args);
  va_end(args);
  std::lock_guard lock(slots_mutex);
  origins.push_back({Slot, tag_flag});
  return printer(priority, tag, subtag, tag_flag, "%s", message);
}

}  // namespace

SlotLog::SlotLog() {
  std::lock_guard lock(slots_mutex);
  origins.clear();
  // Slot 0 prints at every level: it holds the library's printer.
  printer = zu_print_lv[0];
  zu_print_lv[0] = slot_printer<0>;
  zu_print_lv[1] = slot_printer<1>;
  zu_print_lv[2] = slot_printer<2>;
  zu_print_lv[3] = slot_printer<3>;
}

SlotLog::~SlotLog() {
  std::lock_guard lock(slots_mutex);
  origins.clear();
}

std::vector<SlotLine> SlotLog::lines() const {
  std::lock_guard lock(slots_mutex);
  std::vector<SlotLine> out;
  std::vector<LogLine> captured = capture_.lines();
  for (size_t i = 0; i < captured.size() && i < origins.size(); ++i) {
    out.push_back({origins[i].slot, captured[i].priority, origins[i].tag_flag, captured[i].text});
  }
  return out;
}

void SlotLog::clear() {
  std::lock_guard lock(slots_mutex);
  origins.clear();
  capture_.clear();
}

}  // namespace zu::test
