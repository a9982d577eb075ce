// Interposes malloc and realloc for the whole test program, the library's
// calls included, and hands every call on to the next definition (the C
// library's or a sanitizer's) unless the calling thread has used up the
// allowance of a live FailingMalloc.
#include "support/interpose/failing_malloc.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>

namespace {

// Allocations the calling thread may still make; -1 while none are counted.
// Plain static TLS of the executable: usable before any runtime is ready.
thread_local int allowance = -1;

bool must_fail() {
  if (allowance < 0) return false;
  if (allowance == 0) return true;
  --allowance;
  return false;
}

// The next definition of `name`, looked up on first use. No function-local
// static: its guard calls into a sanitizer runtime that may not be ready.
template <typename Fn>
Fn next_definition(std::atomic<Fn> &cache, const char *name) {
  Fn fn = cache.load(std::memory_order_relaxed);
  if (fn == nullptr) {
    fn = reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
    cache.store(fn, std::memory_order_relaxed);
  }
  return fn;
}

std::atomic<void *(*)(size_t)> next_malloc;
std::atomic<void *(*)(void *, size_t)> next_realloc;

}  // namespace

namespace zu::test {

FailingMalloc::FailingMalloc(int allowed) { allowance = allowed; }
FailingMalloc::~FailingMalloc() { allowance = -1; }

}  // namespace zu::test

extern "C" void *malloc(size_t size) {
  return must_fail() ? nullptr : next_definition(next_malloc, "malloc")(size);
}

extern "C" void *realloc(void *ptr, size_t size) {
  return must_fail() ? nullptr : next_definition(next_realloc, "realloc")(ptr, size);
}
