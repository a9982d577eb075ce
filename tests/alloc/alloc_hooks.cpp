// The program's own malloc family, forwarding to the C library's allocator
// through its __libc_ entry points.
#include "alloc_hooks.h"

#include <atomic>
#include <cerrno>
#include <cstddef>

extern "C" {
void *__libc_malloc(size_t size);
void *__libc_calloc(size_t count, size_t size);
void *__libc_realloc(void *block, size_t size);
void __libc_free(void *block);
}

namespace {

constinit thread_local bool armed = false;
std::atomic<long> counted{0};
std::atomic<long> fail_at{0};
std::atomic<bool> failed{false};

// Tracked blocks, in a fixed table: the hooks themselves must not allocate.
constexpr size_t kMaxTracked = 4096;
void *tracked[kMaxTracked];
size_t tracked_count = 0;
std::atomic<size_t> tracked_hint{0};  // tracked_count, read without the lock
std::atomic_flag table_lock = ATOMIC_FLAG_INIT;

struct TableLock {
  TableLock() {
    while (table_lock.test_and_set(std::memory_order_acquire)) {
    }
  }
  ~TableLock() { table_lock.clear(std::memory_order_release); }
};

void track(void *block) {
  TableLock lock;
  if (tracked_count == kMaxTracked) __builtin_trap();
  tracked[tracked_count++] = block;
  tracked_hint.store(tracked_count, std::memory_order_relaxed);
}

// Removes block from the table; false when it was not tracked.
bool untrack(void *block) {
  if (block == nullptr || tracked_hint.load(std::memory_order_relaxed) == 0) return false;
  TableLock lock;
  for (size_t i = 0; i < tracked_count; ++i) {
    if (tracked[i] == block) {
      tracked[i] = tracked[--tracked_count];
      tracked_hint.store(tracked_count, std::memory_order_relaxed);
      return true;
    }
  }
  return false;
}

// Counts one allocation of an armed thread; true when it is the one to fail.
bool count_and_choose_failure() {
  if (!armed) return false;
  long n = counted.fetch_add(1) + 1;
  if (n != fail_at.load()) return false;
  failed.store(true);
  errno = ENOMEM;  // as a real failure does; the C library relies on it
  return true;
}

void *tracked_result(void *block) {
  if (armed && block != nullptr) track(block);
  return block;
}

}  // namespace

extern "C" {

void *malloc(size_t size) {
  if (count_and_choose_failure()) return nullptr;
  return tracked_result(__libc_malloc(size));
}

void *calloc(size_t count, size_t size) {
  if (count_and_choose_failure()) return nullptr;
  return tracked_result(__libc_calloc(count, size));
}

void *realloc(void *block, size_t size) {
  if (count_and_choose_failure()) return nullptr;
  bool was_tracked = untrack(block);
  void *moved = __libc_realloc(block, size);
  if (moved == nullptr) {
    // A failed realloc keeps the old block; realloc to 0 bytes frees it.
    if (was_tracked && size != 0) track(block);
    return nullptr;
  }
  // A tracked block stays tracked wherever it moves, armed or not.
  if (armed || was_tracked) track(moved);
  return moved;
}

void free(void *block) {
  untrack(block);
  __libc_free(block);
}

}  // extern "C"

namespace zu::test {

Armed::Armed() { armed = true; }
Armed::~Armed() { armed = false; }

Unarmed::Unarmed() : was_armed_(armed) { armed = false; }
Unarmed::~Unarmed() { armed = was_armed_; }

void begin_run(long n) {
  {
    TableLock lock;  // blocks of earlier runs were judged by those runs
    tracked_count = 0;
    tracked_hint.store(0);
  }
  counted.store(0);
  failed.store(false);
  fail_at.store(n);
}

long counted_allocations() { return counted.load(); }
bool allocation_failed() { return failed.load(); }

long live_allocations() {
  TableLock lock;
  return static_cast<long>(tracked_count);
}

}  // namespace zu::test
