// Counting and failing allocations. allocations.cpp defines malloc, calloc,
// realloc and free for the whole test program; being in the executable, they
// also receive the library's calls and those the C library makes on its
// behalf (timer_create). Each hands the call on to the next
// definition (the C library's or a sanitizer's). Linked only into the suites
// that use it (target zu_test_allocations).
#pragma once

#include <gtest/gtest.h>

namespace zu::test {

// Which counted allocations a run makes fail.
enum class FailMode {
  kOnlyNth,    // the chosen one alone; later ones succeed again
  kFromNthOn,  // the chosen one and every later one
};

// While one is alive, the allocations of this thread are counted, the
// blocks they return are tracked until freed (by any thread), and those
// chosen by begin_run fail. Other threads allocate normally, so a thread the
// code under test starts is not affected.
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
// allocation fail (1: the first; 0: none fails), alone or with all after it.
void begin_run(long fail_at, FailMode mode = FailMode::kOnlyNth);
// Allocations counted since begin_run, failed ones included.
long counted_allocations();
// Whether an allocation of this run was chosen and failed.
bool allocation_failed();
// Blocks from counted allocations that are not yet freed.
long live_allocations();

// Makes the next parties armed threads meet: each waits in its next counted
// allocation until all of them have reached theirs. Threads that race
// through code up to an allocation are then all inside that window at once.
void meet_at_next_allocation(int parties);

// A run and an Armed scope in one: while alive, this thread's fail_at-th
// allocation from now on fails, alone or with all after it.
class FailingAllocations {
 public:
  FailingAllocations(long fail_at, FailMode mode) : run_(fail_at, mode) {}
  bool failed() const { return allocation_failed(); }

 private:
  struct Run {
    Run(long fail_at, FailMode mode) { begin_run(fail_at, mode); }
  } run_;
  Armed armed_;  // armed only once the run is set up
};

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

// Runs launch(&status), a blocking launch of a program that exits 0, with
// each of its allocations failing in turn: it runs the program, or fails
// with -1 and leaves the status as it was.
template <typename Launch>
void expect_launch_runs_or_fails(Launch launch) {
  fail_each_allocation([&] {
    int status = 99;
    int result;
    {
      Armed armed;
      result = launch(&status);
    }
    if (result == 0) {
      EXPECT_EQ(status, 0);
    } else {
      EXPECT_TRUE(allocation_failed());
      EXPECT_EQ(result, -1);
      EXPECT_EQ(status, 99);
    }
  });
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
