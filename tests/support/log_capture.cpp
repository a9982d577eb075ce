/*
 * Sends liblog's lines to the live LogCapture through one process-wide pointer, since the logger
 * hook is a plain function that carries no context. The constructor saves the slots, level and
 * minimum priority before it changes anything. The destructor takes the hook out before it clears
 * the pointer, then restores what was saved.
 */
#include "support/log_capture.h"

#include <android/log.h>

#include <atomic>
#include <cstring>

namespace zu::test {
namespace {

std::atomic<LogCapture *> active{nullptr};

void capture_logger(const struct __android_logger_data *data, const char *message) {
  if (LogCapture *capture = active.load()) capture->record(data->priority, data->tag, message);
}

}  // namespace

LogCapture::LogCapture() : saved_level_(g_log_level), saved_min_priority_(__android_log_get_minimum_priority()) {
  std::memcpy(saved_slots_, zu_print_lv, sizeof saved_slots_);
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  active.store(this);
  __android_log_set_logger(capture_logger);
}

LogCapture::~LogCapture() {
  __android_log_set_logger(__android_log_stderr_logger);
  active.store(nullptr);
  __android_log_set_minimum_priority(saved_min_priority_);
  std::memcpy(zu_print_lv, saved_slots_, sizeof saved_slots_);
  g_log_level = saved_level_;
}

void LogCapture::record(int priority, const char *tag, const char *text) {
  std::lock_guard lock(mutex_);
  lines_.push_back({priority, tag ? tag : "", text ? text : ""});
}

std::vector<LogLine> LogCapture::lines() const {
  std::lock_guard lock(mutex_);
  return lines_;
}

std::vector<std::string> LogCapture::texts() const {
  std::vector<std::string> out;
  // lines() locks and returns a copy; holding the non-recursive mutex here too would deadlock.
  for (const LogLine &line : lines()) out.push_back(line.text);
  return out;
}

void LogCapture::clear() {
  std::lock_guard lock(mutex_);
  lines_.clear();
}

}  // namespace zu::test
