// Makes malloc and realloc fail on demand. The definitions live in
// failing_alloc.cpp, linked into this suite only.
#pragma once

namespace zu::test {

// While alive, lets `successes` more allocations through and then fails
// every malloc and realloc of the process.
class FailingAllocations {
 public:
  explicit FailingAllocations(int successes = 0);
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations &) = delete;
  FailingAllocations &operator=(const FailingAllocations &) = delete;
};

}  // namespace zu::test
