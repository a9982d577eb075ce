// Counting and failing the library's allocations. This program defines its
// own malloc, calloc, realloc and free (alloc_hooks.cpp); being in the
// executable, they also receive the library's calls and those the C library
// makes on its behalf (vasprintf, timer_create). The library allocates with
// these four only, never with the aligned allocators or operator new.
#pragma once

#include <gtest/gtest.h>

namespace zu::test {

// While one is alive, the allocations of this thread are counted, the
// blocks they return are tracked until freed (by any thread), and the one
// chosen by begin_run fails. Only library calls belong inside.
class Armed {
 public:
  Armed();
  ~Armed();
  Armed(const Armed &) = delete;
  Armed &operator=(const Armed &) = delete;
};

// Inside an Armed scope, suspends counting (for test code the library calls
// back, such as a log capture).
class Unarmed {
 public:
  Unarmed();
  ~Unarmed();
  Unarmed(const Unarmed &) = delete;
  Unarmed &operator=(const Unarmed &) = delete;

 private:
  bool was_armed_;
};

// Starts a run: counts from zero, and makes the fail_at-th counted
// allocation fail (0: none fails).
void begin_run(long fail_at);
// Allocations counted since begin_run, the failed one included.
long counted_allocations();
// Whether the chosen allocation of this run was reached and failed.
bool allocation_failed();
// Blocks from counted allocations that are not yet freed.
long live_allocations();

// Runs run() with the 1st counted allocation failing, then the 2nd, and so
// on, up to the first run in which none failed. After each run every block
// it allocated must have been freed.
template <typename Run>
void fail_each_allocation(Run run) {
  constexpr long kMaxAllocations = 64;
  for (long n = 1; n <= kMaxAllocations; ++n) {
    SCOPED_TRACE(testing::Message() << "allocation " << n << " failing");
    begin_run(n);
    run();
    bool failed = allocation_failed();
    EXPECT_EQ(live_allocations(), 0);
    if (!failed) {
      EXPECT_GT(n, 1) << "no allocation was counted";
      return;
    }
  }
  ADD_FAILURE() << "still failing after " << kMaxAllocations << " allocations";
}

// The number of allocations fn makes, none failing; its blocks must be
// freed by fn itself.
template <typename Fn>
long allocations_of(Fn fn) {
  begin_run(0);
  {
    Armed armed;
    fn();
  }
  return counted_allocations();
}

}  // namespace zu::test
