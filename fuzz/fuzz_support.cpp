/*
 * Sets process-wide state for the fuzz targets: Android's logger and the build-type property.
 */
#include "fuzz_support.h"

#include <android/log.h>

extern "C" int __system_property_set(const char *name, const char *value);

namespace zu::fuzz {
namespace {

void drop_line(const struct __android_logger_data *, const char *) {}

}  // namespace

void quiet_log() {
  // A higher minimum could filter lines out before they reach drop_line.
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(drop_line);
}

void set_release_build(bool release) { __system_property_set("ro.build.type", release ? "user" : "eng"); }

}  // namespace zu::fuzz
