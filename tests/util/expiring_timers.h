// Skipping the tests whose timers expire, under ThreadSanitizer.
#pragma once

#include <gtest/gtest.h>

// glibc starts the threads that run timer callbacks with its internal thread
// creation, out of ThreadSanitizer's sight, and an instrumented callback on
// such a thread crashes. Under TSan only timers that never fire are tested.
#if defined(__SANITIZE_THREAD__)
#define ZU_SKIP_EXPIRING_UNDER_TSAN() GTEST_SKIP() << "timer callbacks run on threads TSan does not know"
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZU_SKIP_EXPIRING_UNDER_TSAN() GTEST_SKIP() << "timer callbacks run on threads TSan does not know"
#endif
#endif
#ifndef ZU_SKIP_EXPIRING_UNDER_TSAN
#define ZU_SKIP_EXPIRING_UNDER_TSAN() static_cast<void>(0)
#endif
