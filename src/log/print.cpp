// The four print slots, the run-time level and the print function.
#include <android/log.h>

#include <atomic>
#include <cstdarg>

#include "log/line.h"
#include "log/own_log.h"
#include "zu/log.h"

namespace {

int __zu_no_print(int, const char *, const char *, int, const char *, ...) { return 0; }

// A line that cannot be formatted is replaced by one fixed line; the
// formatter's result is passed back.
int report_format_failure(int priority, const char *tag, int result) {
  __android_log_write(priority, tag, "__zu_print: ERROR");
  return result;
}

ZU_PRINTF(5, 6)
int __zu_print(int priority, const char *tag, const char *subtag, int tag_flag, const char *fmt, ...) {
  char line[zu::log::kLineSize];
  va_list args;
  va_start(args, fmt);
  int m = zu::log::format_line(line, subtag, tag_flag, fmt, args);
  va_end(args);
  if (m < 1) return report_format_failure(priority, tag, m);
  // The finished line goes out as it is: __android_log_print would format it
  // once more, into a buffer of its own that cuts it at 1023 characters.
  return __android_log_write(priority, tag, line);
}

// A slot is one word, stored whole: a concurrent log call sees the old or
// the new function. (std::atomic_ref would drop the type's format attribute.)
void set_slot(int slot, zu_print_fn fn) { __atomic_store_n(&zu_print_lv[slot], fn, __ATOMIC_RELAXED); }

constexpr int kSlots = 4;

}  // namespace

bool zu::log::slot_prints(int slot) { return __atomic_load_n(&zu_print_lv[slot], __ATOMIC_RELAXED) != __zu_no_print; }

extern "C" {

ZU_API zu_print_fn zu_print_lv[kSlots] = {__zu_print, __zu_print, __zu_no_print, __zu_no_print};
ZU_API uint32_t g_log_level = 1;

ZU_API void zu_log_enable(void) {
  for (int slot = 0; slot < kSlots; ++slot) set_slot(slot, __zu_print);
}

ZU_API void zu_log_disable(void) {
  for (int slot = 0; slot < kSlots; ++slot) set_slot(slot, __zu_no_print);
}

ZU_API void zu_log_switch_lv(uint32_t level) {
  std::atomic_ref<uint32_t> current(g_log_level);
  if (level == current.load(std::memory_order_relaxed)) return;
  current.store(level, std::memory_order_relaxed);
  for (int slot = 0; slot < kSlots; ++slot) {
    set_slot(slot, static_cast<uint32_t>(slot) <= level ? __zu_print : __zu_no_print);
  }
}

}  // extern "C"
