// Makes malloc and realloc fail on demand. The definitions live in
// failing_alloc.cpp, linked into this suite only.
#pragma once

namespace zu::test {

// While alive, every malloc and realloc of the process fails.
class FailingAllocations {
 public:
  FailingAllocations();
  ~FailingAllocations();
  FailingAllocations(const FailingAllocations &) = delete;
  FailingAllocations &operator=(const FailingAllocations &) = delete;
};

}  // namespace zu::test
