// Makes the calling thread's allocations fail on demand. The definitions live
// in failing_malloc.cpp, linked only into the suites that use it (target zu_test_failing_malloc).
#pragma once

namespace zu::test {

// While alive, the calling thread's first `allowed` calls of malloc and
// realloc succeed and every later one fails. Other threads are not affected,
// so a thread the code under test starts allocates normally.
class FailingMalloc {
 public:
  explicit FailingMalloc(int allowed);
  ~FailingMalloc();
  FailingMalloc(const FailingMalloc &) = delete;
  FailingMalloc &operator=(const FailingMalloc &) = delete;
};

}  // namespace zu::test
