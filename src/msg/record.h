// Making bare records: the allocation with its clear, and the prefix copy.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <utility>

#include "zu/msg.h"

namespace zu::msg {

inline constexpr size_t kAfterType = offsetof(zu_msg, prefix);
inline constexpr size_t kWordsAfterType = (sizeof(zu_msg) - kAfterType) / sizeof(uintptr_t);
// The record after type holds pointers, so on every data model it is a whole
// number of pointer-sized words.
static_assert((sizeof(zu_msg) - kAfterType) % sizeof(uintptr_t) == 0);

// Zeroes the record after type as one store per pointer-sized word. GCC
// turns a memset or a value-initialisation of this size into a string store
// (rep stos on x86) with a long start-up: on x86-64 malloc and this clear
// take about 15 ns against 28 with either (bench/msg_inner_bench.cpp), and
// parsing and freeing a line with the memset takes about 15% longer. Clang
// writes the memset as these stores anyway. The stores are a fold over the
// word indices, not a loop: GCC recognises a loop of zero stores as a
// memset and emits the string store again.
inline void clear_after_type(zu_msg *msg) {
  [msg]<size_t... Word>(std::index_sequence<Word...>) {
    constexpr uintptr_t kZero = 0;
    char *body = reinterpret_cast<char *>(msg) + kAfterType;
    (memcpy(body + Word * sizeof kZero, &kZero, sizeof kZero), ...);
  }(std::make_index_sequence<kWordsAfterType>{});
}

// A record from malloc, zero but for type, without prefix; NULL without memory.
zu_msg *allocate_record(uint32_t type);

// Sets msg->prefix to a copy of its type's prefix; NULL when memory is exhausted.
void copy_prefix(zu_msg *msg);

}  // namespace zu::msg
