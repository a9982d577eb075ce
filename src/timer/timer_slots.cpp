// The slot table: chunks of slots allocated as timers are created and kept
// for the life of the process, a free list, and the forked child's reset.
#include "timer/timer_slots.h"

#include <pthread.h>

#include <cerrno>
#include <cstdlib>
#include <new>

#include "timer/timer_holds.h"

namespace zu::timers {
namespace {

// A token is (generation << kIndexBits) | index: 2^20 timers at once, and a
// generation count of 12 bits on 32-bit systems and 44 on 64-bit ones.
constexpr unsigned kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;
constexpr uintptr_t kGenerationMask = ~uintptr_t{0} >> kIndexBits;
constexpr uint32_t kChunkSlots = 256;
constexpr uint32_t kChunks = (uint32_t{1} << kIndexBits) / kChunkSlots;
constexpr uint32_t kNoSlot = UINT32_MAX;

struct Chunk {
  zu_timer slots[kChunkSlots];
};

// Notifications read the directory without a lock; everything else in the
// table is guarded by table_mutex.
constinit std::atomic<Chunk *> chunks[kChunks] = {};
pthread_mutex_t table_mutex = PTHREAD_MUTEX_INITIALIZER;
uint32_t slots_made = 0;
uint32_t first_free = kNoSlot;

// The slot whose callback the calling thread runs, if any.
thread_local zu_timer *callback_mark = nullptr;

zu_timer *slot_at(uint32_t index) {
  Chunk *chunk = chunks[index / kChunkSlots].load(std::memory_order_acquire);
  return chunk == nullptr ? nullptr : &chunk->slots[index % kChunkSlots];
}

void lock_table() { pthread_mutex_lock(&table_mutex); }
void unlock_table() { pthread_mutex_unlock(&table_mutex); }

void push_free(zu_timer *slot) {
  slot->next_free = first_free;
  first_free = slot->index;
}

// A child has no system timers and no notification or callback threads:
// every slot is marked inherited, the live timers of the parent as those it
// was destroying (a new timer clears the mark), so that no release in the
// child deletes a system timer of the parent's id, which may name one of the
// child's own. No slot is held except by the callback that the forking
// thread runs. A slot that only waited for its last holder is free.
void reset_in_child() {
  for (uint32_t made = 0; made < slots_made; made += kChunkSlots) {
    for (zu_timer &slot : chunks[made / kChunkSlots].load(std::memory_order_relaxed)->slots) {
      uint32_t holds = slot.holds.load(std::memory_order_relaxed);
      slot.inherited = true;
      if (&slot == callback_mark) {
        slot.holds.store(1 | (holds & kReleaseWhenIdle), std::memory_order_relaxed);
        continue;
      }
      slot.holds.store(0, std::memory_order_relaxed);
      if (holds & kReleaseWhenIdle) push_free(&slot);
    }
  }
  unlock_table();
}

// Set when the library is loaded, before any thread can hold table_mutex: a
// fork between taking it and setting the handlers would leave it held in the
// child for ever.
const bool fork_handlers_set = pthread_atfork(lock_table, unlock_table, reset_in_child) == 0;

// Makes the slot after the last one made, with a new chunk at each chunk's
// first slot.
zu_timer *make_slot() {
  if (slots_made == kChunks * kChunkSlots) {
    errno = EAGAIN;
    return nullptr;
  }
  uint32_t index = slots_made;
  if (index % kChunkSlots == 0) {
    void *memory = malloc(sizeof(Chunk));
    if (memory == nullptr) return nullptr;
    auto *chunk = new (memory) Chunk{};
    for (uint32_t i = 0; i < kChunkSlots; ++i) chunk->slots[i].index = index + i;
    chunks[index / kChunkSlots].store(chunk, std::memory_order_release);
  }
  ++slots_made;
  return slot_at(index);
}

}  // namespace

zu_timer *acquire_slot(uintptr_t *token) {
  if (!fork_handlers_set) {
    errno = ENOMEM;
    return nullptr;
  }
  lock_table();
  zu_timer *slot;
  if (first_free != kNoSlot) {
    slot = slot_at(first_free);
    first_free = slot->next_free;
  } else {
    slot = make_slot();
  }
  if (slot != nullptr) {
    slot->generation = (slot->generation + 1) & kGenerationMask;
    if (slot->generation == 0) slot->generation = 1;  // token 0 names no timer
    *token = (slot->generation << kIndexBits) | slot->index;
  }
  unlock_table();
  return slot;
}

void release_slot(zu_timer *slot) {
  lock_table();
  push_free(slot);
  unlock_table();
}

zu_timer *find_slot(uintptr_t token) { return slot_at(static_cast<uint32_t>(token & kIndexMask)); }

void set_callback_slot(zu_timer *slot) { callback_mark = slot; }

zu_timer *callback_slot() { return callback_mark; }

}  // namespace zu::timers
