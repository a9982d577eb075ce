// The program's own malloc family. Every call goes on to the next definition
// (the C library's or a sanitizer's) unless an armed thread's run chooses it
// to fail. This file runs before any runtime is ready, so it is built without
// sanitizers and has no function-local statics (their guards call into a
// runtime).
#include "support/interpose/allocations.h"

#include <dlfcn.h>
#include <sched.h>

#include <atomic>
#include <cerrno>
#include <cstddef>

namespace {

using MallocFn = void *(*)(size_t);
using CallocFn = void *(*)(size_t, size_t);
using ReallocFn = void *(*)(void *, size_t);
using FreeFn = void (*)(void *);

std::atomic<MallocFn> next_malloc{nullptr};
std::atomic<CallocFn> next_calloc{nullptr};
std::atomic<ReallocFn> next_realloc{nullptr};
std::atomic<FreeFn> next_free{nullptr};

// dlsym may allocate while it looks the next definitions up; those calls are
// served from here. Static storage is zeroed, as calloc must give.
constinit thread_local bool resolving = false;
alignas(std::max_align_t) char bootstrap[4096];
std::atomic<size_t> bootstrap_used{0};

void *bootstrap_block(size_t count, size_t size) {
  size_t bytes;
  constexpr size_t kAlign = alignof(std::max_align_t);
  if (__builtin_mul_overflow(count, size, &bytes) || bytes > sizeof bootstrap) {
    errno = ENOMEM;
    return nullptr;
  }
  size_t rounded = (bytes + kAlign - 1) & ~(kAlign - 1);
  size_t at = bootstrap_used.fetch_add(rounded);
  if (at + rounded > sizeof bootstrap) {
    errno = ENOMEM;
    return nullptr;
  }
  return bootstrap + at;
}

bool in_bootstrap(const void *block) {
  auto *p = static_cast<const char *>(block);
  return p >= bootstrap && p < bootstrap + sizeof bootstrap;
}

template <typename Fn>
Fn lookup(const char *name) {
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

// Looks all four up on the first call of any. Threads racing here store the
// same values; free is stored last and marks the set complete.
void resolve() {
  if (next_free.load(std::memory_order_acquire) != nullptr) return;
  resolving = true;
  next_malloc.store(lookup<MallocFn>("malloc"), std::memory_order_relaxed);
  next_calloc.store(lookup<CallocFn>("calloc"), std::memory_order_relaxed);
  next_realloc.store(lookup<ReallocFn>("realloc"), std::memory_order_relaxed);
  next_free.store(lookup<FreeFn>("free"), std::memory_order_release);
  resolving = false;
}

constinit thread_local bool armed = false;
std::atomic<long> counted{0};
std::atomic<long> fail_at{0};
std::atomic<bool> fail_later_ones{false};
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

// The latest meeting of meet_at_next_allocation (0: none yet), how many
// threads it waits for and how many have come. A thread takes part once in
// each meeting; one that comes after the meeting is full goes straight on.
std::atomic<int> meeting{0};
std::atomic<int> meeting_parties{0};
std::atomic<int> meeting_arrived{0};
constinit thread_local int meeting_attended = 0;

void wait_for_meeting() {
  int current = meeting.load();
  if (current == meeting_attended) return;
  meeting_attended = current;
  int parties = meeting_parties.load();
  if (meeting_arrived.fetch_add(1) >= parties) return;
  while (meeting_arrived.load() < parties) sched_yield();
}

// Counts one allocation of an armed thread; true when it is to fail.
bool count_and_choose_failure() {
  if (!armed) return false;
  wait_for_meeting();
  long n = counted.fetch_add(1) + 1;
  long chosen = fail_at.load();
  if (chosen == 0 || n < chosen || (n > chosen && !fail_later_ones.load())) return false;
  failed.store(true);
  errno = ENOMEM;  // as a real failure does; the C library relies on it
  return true;
}

void *tracked_result(void *block) {
  if (block != nullptr) track(block);
  return block;
}

}  // namespace

extern "C" {

// The calls of unarmed threads end in a tail call, leaving no frame of this
// file above the next definition. LeakSanitizer knows the dynamic linker's
// blocks (a thread's TLS vector, kept with its cached stack) by their
// caller, and must see the linker there to leave them alone.

void *malloc(size_t size) {
  if (resolving) return bootstrap_block(1, size);
  resolve();
  if (!armed) return next_malloc.load(std::memory_order_relaxed)(size);
  if (count_and_choose_failure()) return nullptr;
  return tracked_result(next_malloc.load(std::memory_order_relaxed)(size));
}

void *calloc(size_t count, size_t size) {
  if (resolving) return bootstrap_block(count, size);
  resolve();
  if (!armed) return next_calloc.load(std::memory_order_relaxed)(count, size);
  if (count_and_choose_failure()) return nullptr;
  return tracked_result(next_calloc.load(std::memory_order_relaxed)(count, size));
}

void *realloc(void *block, size_t size) {
  resolve();
  if (!armed && tracked_hint.load(std::memory_order_relaxed) == 0) {
    return next_realloc.load(std::memory_order_relaxed)(block, size);
  }
  if (count_and_choose_failure()) return nullptr;
  bool was_tracked = untrack(block);
  void *moved = next_realloc.load(std::memory_order_relaxed)(block, size);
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
  if (in_bootstrap(block)) return;
  resolve();
  untrack(block);
  next_free.load(std::memory_order_relaxed)(block);
}

}  // extern "C"

namespace zu::test {

Armed::Armed() { armed = true; }
Armed::~Armed() { armed = false; }

Unarmed::Unarmed() : was_armed_(armed) { armed = false; }
Unarmed::~Unarmed() { armed = was_armed_; }

void begin_run(long n, FailMode mode) {
  {
    TableLock lock;  // blocks of earlier runs were judged by those runs
    tracked_count = 0;
    tracked_hint.store(0);
  }
  counted.store(0);
  failed.store(false);
  fail_later_ones.store(mode == FailMode::kFromNthOn);
  fail_at.store(n);
}

void meet_at_next_allocation(int parties) {
  meeting_arrived.store(0);
  meeting_parties.store(parties);
  meeting.fetch_add(1);
}

long counted_allocations() { return counted.load(); }
bool allocation_failed() { return failed.load(); }

long live_allocations() {
  TableLock lock;
  return static_cast<long>(tracked_count);
}

}  // namespace zu::test
