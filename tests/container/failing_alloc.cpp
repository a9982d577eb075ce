// Interposes malloc and realloc for the whole test program, including the
// library's calls, and hands every call to the next definition (the C
// library's, or a sanitizer's) unless a FailingAllocations is alive.
#include "failing_alloc.h"

#include <dlfcn.h>

#include <atomic>
#include <cstddef>

namespace {

// Allocations still allowed to succeed; negative: no failure armed.
std::atomic<int> successes_left{-1};

bool must_fail() {
  int left = successes_left.load(std::memory_order_relaxed);
  while (left > 0 && !successes_left.compare_exchange_weak(left, left - 1, std::memory_order_relaxed)) {
  }
  return left == 0;
}

template <typename Fn>
Fn next_definition(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

}  // namespace

namespace zu::test {

FailingAllocations::FailingAllocations(int successes) { successes_left.store(successes); }
FailingAllocations::~FailingAllocations() { successes_left.store(-1); }

}  // namespace zu::test

extern "C" void *malloc(size_t size) {
  static auto next = next_definition<void *(*)(size_t)>("malloc");
  return must_fail() ? nullptr : next(size);
}

extern "C" void *realloc(void *ptr, size_t size) {
  static auto next = next_definition<void *(*)(void *, size_t)>("realloc");
  return must_fail() ? nullptr : next(ptr, size);
}
