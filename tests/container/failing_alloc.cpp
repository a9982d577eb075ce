// Interposes malloc and realloc for the whole test program, including the
// library's calls, and hands every call to the next definition (the C
// library's, or a sanitizer's) unless a FailingAllocations is alive.
#include "failing_alloc.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>

namespace {

std::atomic<bool> failing{false};

bool must_fail() { return failing.load(std::memory_order_relaxed); }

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

FailingAllocations::FailingAllocations() { failing.store(true); }
FailingAllocations::~FailingAllocations() { failing.store(false); }

}  // namespace zu::test

extern "C" void *malloc(size_t size) {
  return must_fail() ? nullptr : next_definition(next_malloc, "malloc")(size);
}

extern "C" void *realloc(void *ptr, size_t size) {
  return must_fail() ? nullptr : next_definition(next_realloc, "realloc")(ptr, size);
}
