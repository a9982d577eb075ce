/*
 * Gives liblog two hooks for allocation tests: one records lines with counting switched off, the
 * other just counts them. Hooks are plain functions, so they reach their state through the globals
 * here. Both constructors install the hook, send one warm-up line and then discard it.
 */
#include "log_hooks.h"

#include <android/log.h>

#include <atomic>

#include "support/interpose/allocations.h"

namespace zu::test {
namespace {

LogCapture *recording = nullptr;

void unarmed_recorder(const struct __android_logger_data *data, const char *message) {
  Unarmed unarmed;
  recording->record(data->priority, data->tag, message);
}

std::atomic<int> dropped_lines{0};

void drop_line(const struct __android_logger_data *, const char *) { dropped_lines.fetch_add(1); }

// liblog sets itself up on its first line; that belongs to no test.
void warm_up_liblog() { __android_log_print(ANDROID_LOG_DEBUG, "alloc_test", "warm-up"); }

}  // namespace

ArmedLogCapture::ArmedLogCapture() {
  // Set before the hook goes in, because the warm-up line dereferences it at once.
  recording = &capture_;
  __android_log_set_logger(unarmed_recorder);
  warm_up_liblog();
  capture_.clear();
}

NoOpLogger::NoOpLogger() {
  __android_log_set_logger(drop_line);
  warm_up_liblog();
  dropped_lines.store(0);
}

int NoOpLogger::lines() const { return dropped_lines.load(); }

}  // namespace zu::test
