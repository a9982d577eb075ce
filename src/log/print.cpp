// The four print slots, the run-time level and the print function.
#include <android/log.h>

#include <atomic>
#include <cstdarg>
#include <climits>
#include <cstdio>
#include <cstring>

#include "log/thread_tag.h"
#include "zu/log.h"

namespace {

constexpr size_t kLineSize = 2048;

int __zu_no_print(int, const char *, const char *, int, const char *, ...) { return 0; }

// A line that cannot be formatted is replaced by one fixed line; the
// formatter's result is passed back.
int report_format_failure(int priority, const char *tag, int result) {
  __android_log_print(priority, tag, "%s: ERROR", "__zu_print");
  return result;
}

// Writes "<subtag> " as snprintf(line, kLineSize, "%s ", subtag) would, cut
// to the buffer, and returns the uncut length; one copy instead of a
// formatter pass, which is most of the cost of a short line.
int write_plain_prefix(char *line, const char *subtag) {
  size_t length = strlen(subtag) + 1;
  size_t kept = length < kLineSize ? length : kLineSize - 1;
  memcpy(line, subtag, kept < length ? kept : length - 1);
  if (kept == length) line[length - 1] = ' ';
  line[kept] = '\0';
  return length > INT_MAX ? -1 : static_cast<int>(length);
}

ZU_PRINTF(5, 6)
int __zu_print(int priority, const char *tag, const char *subtag, int tag_flag, const char *fmt, ...) {
  char line[kLineSize];
  uint32_t first = 0;
  uint32_t second = 0;
  int n;
  if (tag_flag == 1 && zu::log::find_thread_tag(thrd_current(), &first, &second)) {
    n = snprintf(line, kLineSize, "%s[PS%u:%u] ", subtag, first, second);
  } else {
    n = write_plain_prefix(line, subtag);
  }
  if (n < 1) return report_format_failure(priority, tag, n);
  // A prefix that fills the buffer leaves one byte for the message, so the
  // line is cut at 2047 characters like any other long line.
  size_t used = static_cast<size_t>(n) < kLineSize ? static_cast<size_t>(n) : kLineSize - 1;
  va_list args;
  va_start(args, fmt);
  int m = vsnprintf(line + used, kLineSize - used, fmt, args);
  va_end(args);
  if (m < 1) return report_format_failure(priority, tag, m);
  return __android_log_print(priority, tag, "%s", line);
}

// A slot is one word, stored whole: a concurrent log call sees the old or
// the new function. (std::atomic_ref would drop the type's format attribute.)
void set_slot(int slot, zu_print_fn fn) { __atomic_store_n(&zu_print_lv[slot], fn, __ATOMIC_RELAXED); }

constexpr int kSlots = 4;

}  // namespace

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
  for (uint32_t slot = 0; slot < kSlots; ++slot) {
    set_slot(static_cast<int>(slot), slot == 0 || slot <= level ? __zu_print : __zu_no_print);
  }
}

}  // extern "C"
