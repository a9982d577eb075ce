// Whether the tests were built with a sanitizer, as gcc and clang tell it:
// ZU_TSAN under ThreadSanitizer, ZU_SANITIZED under it or AddressSanitizer.
// A sanitizer's shadow memory and books of threads change what some tests
// can check.
#pragma once

#if defined(__SANITIZE_THREAD__)
#define ZU_TSAN 1
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define ZU_TSAN 1
#endif
#endif

#if defined(ZU_TSAN) || defined(__SANITIZE_ADDRESS__)
#define ZU_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define ZU_SANITIZED 1
#endif
#endif
