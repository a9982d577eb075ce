// Thread tag registry: one fixed table per process, created once by
// zu_log_init and never freed. Until it exists no thread has a tag.
//
// Each thread keeps the result of its last lookup, with the table's
// generation at that moment; every change of the table bumps the generation,
// so a line whose thread's result is still current takes no lock at all.
// With 64 threads logging at once a locked lookup made a tagged line cost
// several times a direct print (bench/log_bench.cpp, tagged_line_threads_*).
#include <atomic>
#include <cstdint>
#include <cstdlib>

#include "log/line_texts.h"
#include "log/own_log.h"
#include "log/thread_tag.h"
#include "zu/thread.h"

namespace zu::log {
namespace {

struct Entry {
  thrd_t thread;
  uint32_t first;
  uint32_t second;
  uint8_t in_use;
};

// Invariants, kept under mutex: every index below first_unused is in use;
// no index at or above last is in use.
struct Registry {
  uint32_t capacity;
  uint32_t first_unused;
  uint32_t last;
  mtx_t mutex;
  Entry *entries;
};

// Published only once complete, so a registry that can be seen is present.
std::atomic<Registry *> registry{nullptr};

Registry *present_registry() { return registry.load(std::memory_order_acquire); }

// Bumped under the mutex by every change of the entries; 64 bits never wrap.
// It starts at 1, so that a thread's cache that was never filled (0) is stale.
std::atomic<uint64_t> generation{1};

// A relaxed load is enough: the cache itself is the thread's own, and a change
// that happens before a line (on the same thread, or signalled to it) is seen
// by that line's load by coherence. A change racing with the line may be seen
// or not, as with the lock either order is possible.
uint64_t current_generation() { return generation.load(std::memory_order_relaxed); }

void table_changed() { generation.fetch_add(1, std::memory_order_relaxed); }

// The calling thread's last lookup. A new thread starts with generation 0,
// so a thread handle that is reused after its thread ended inherits nothing;
// a forked child copies its thread's cache together with the table it
// describes, and its one thread keeps the handle the cache was filled for.
struct CachedTag {
  uint64_t generation;
  bool found;
  uint32_t first;
  uint32_t second;
};
thread_local CachedTag cached_tag;

// The line logged by registration and unregistration. The mutex is held, so
// the tag flag must be 0: with 1 the print function would lock it again.
void log_indexes(const char *function, int index, const Registry &r) {
  ZU_OWN_LOG(1, ZU_LOG_DEBUG, zu::log::kSubtagDebug, 0, "%s: id_idx=%d, first_unused_idx=%u, last_idx=%u", function,
             index, r.first_unused, r.last);
}

int take_first_unused(Registry &r, thrd_t thread, uint32_t first, uint32_t second) {
  uint32_t i = r.first_unused;
  if (i >= r.capacity) return -1;
  r.entries[i] = Entry{thread, first, second, 1};
  uint32_t next = i + 1;
  while (next < r.capacity && r.entries[next].in_use) ++next;
  r.first_unused = next;
  if (r.last < next) r.last = next;
  table_changed();
  return static_cast<int>(i);
}

int release(Registry &r, uint32_t index) {
  if (!r.entries[index].in_use) return 0;
  r.entries[index] = Entry{};
  if (r.first_unused > index) r.first_unused = index;
  while (r.last > 0 && !r.entries[r.last - 1].in_use) --r.last;
  table_changed();
  return 1;
}

// The first entry in use that holds self; called with the mutex held.
CachedTag look_up(const Registry &r, thrd_t self) {
  for (uint32_t i = 0; i < r.last; ++i) {
    const Entry &entry = r.entries[i];
    if (entry.in_use && thrd_equal(entry.thread, self)) return {0, true, entry.first, entry.second};
  }
  return {};
}

}  // namespace

bool find_own_thread_tag(uint32_t *first, uint32_t *second) {
  Registry *r = present_registry();
  if (r == nullptr) return false;
  CachedTag &cache = cached_tag;
  if (cache.generation != current_generation()) {
    mtx_lock(&r->mutex);
    cache = look_up(*r, thrd_current());
    cache.generation = current_generation();
    mtx_unlock(&r->mutex);
  }
  *first = cache.first;
  *second = cache.second;
  return cache.found;
}

}  // namespace zu::log

using zu::log::Entry;
using zu::log::Registry;

extern "C" {

// The registry and its entries are one allocation, the entries right behind
// the header. A capacity whose size does not fit, or no memory, leaves the
// registry absent, and a later call may try again.
ZU_API void zu_log_init(uint32_t capacity) {
  if (zu::log::present_registry() != nullptr) return;
  static_assert(sizeof(Registry) % alignof(Entry) == 0);
  size_t bytes;
  if (__builtin_mul_overflow(static_cast<size_t>(capacity), sizeof(Entry), &bytes) ||
      __builtin_add_overflow(bytes, sizeof(Registry), &bytes)) {
    return;
  }
  auto *r = static_cast<Registry *>(calloc(1, bytes));
  if (r == nullptr) return;
  mtx_init(&r->mutex, mtx_plain);
  r->capacity = capacity;
  r->entries = reinterpret_cast<Entry *>(r + 1);
  // Two threads racing here: the first to publish wins, the other's copy goes.
  Registry *expected = nullptr;
  if (!zu::log::registry.compare_exchange_strong(expected, r, std::memory_order_acq_rel)) {
    mtx_destroy(&r->mutex);
    free(r);
  }
}

ZU_API int zu_log_register_id(thrd_t thread, uint32_t first, uint32_t second) {
  Registry *r = zu::log::present_registry();
  if (r == nullptr) return -1;
  mtx_lock(&r->mutex);
  int index = zu::log::take_first_unused(*r, thread, first, second);
  zu::log::log_indexes("zu_log_register_id", index, *r);
  mtx_unlock(&r->mutex);
  return index;
}

// An index outside the table names no entry and is refused like a negative
// one: result 0, no lock, no line.
ZU_API int zu_log_unregister_id(int index) {
  Registry *r = zu::log::present_registry();
  if (r == nullptr || index < 0 || static_cast<uint32_t>(index) >= r->capacity) return 0;
  mtx_lock(&r->mutex);
  int result = zu::log::release(*r, static_cast<uint32_t>(index));
  zu::log::log_indexes("zu_log_unregister_id", index, *r);
  mtx_unlock(&r->mutex);
  return result;
}

}  // extern "C"
