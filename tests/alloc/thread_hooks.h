// This program's pthread_create forwards to the C library's, never counting
// its allocations, unless a failure is asked for.
#pragma once

namespace zu::test {

// While alive, pthread_create fails with EAGAIN.
class ThreadCreationFails {
 public:
  ThreadCreationFails();
  ~ThreadCreationFails();
  ThreadCreationFails(const ThreadCreationFails &) = delete;
  ThreadCreationFails &operator=(const ThreadCreationFails &) = delete;
};

}  // namespace zu::test
