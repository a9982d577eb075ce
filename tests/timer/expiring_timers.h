// Helpers of the timer tests: the boot-time clock, callbacks that count their
// expiries, and a part of a test run in a child process that may hang.
#pragma once

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <ctime>
#include <functional>
#include <mutex>
#include <thread>

#include "zu/util.h"

namespace zu::test {

inline int64_t boottime_ms() {
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return int64_t{now.tv_sec} * 1000 + now.tv_nsec / 1000000;
}

// What the callbacks saw; the timer's argument is the address of one of these.
struct Expiries {
  std::mutex mutex;
  std::condition_variable changed;
  int count = 0;
  int64_t last_ms = 0;
  pthread_t last_thread{};

  static void record(uintptr_t arg) {
    auto *self = reinterpret_cast<Expiries *>(arg);
    std::lock_guard lock(self->mutex);
    ++self->count;
    self->last_ms = boottime_ms();
    self->last_thread = pthread_self();
    self->changed.notify_all();
  }

  // True once n callbacks have run; gives up after 5 s.
  bool wait_for(int n) {
    std::unique_lock lock(mutex);
    return changed.wait_for(lock, std::chrono::seconds(5), [&] { return count >= n; });
  }

  int seen() {
    std::lock_guard lock(mutex);
    return count;
  }

  zu_timer *timer(int32_t sec, int32_t nsec) {
    return zu_timer_create(record, reinterpret_cast<uintptr_t>(this), sec, nsec);
  }
};

// A callback that takes its time, and tells when it began and ended.
struct SlowCallback {
  std::atomic<bool> began{false};
  std::atomic<bool> ended{false};

  static void run(uintptr_t arg) {
    auto *self = reinterpret_cast<SlowCallback *>(arg);
    self->began.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    self->ended.store(true);
  }
};

// Starts a 1 ms timer on slow and waits until its callback has begun.
inline void start_slow_callback(SlowCallback &slow, zu_timer *&t) {
  t = zu_timer_create(SlowCallback::run, reinterpret_cast<uintptr_t>(&slow), 0, 1000000);
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(zu_timer_start(t), 0);
  for (int i = 0; i < 500 && !slow.began.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_TRUE(slow.began.load());
}

// The errno that call() leaves, 0 when it sets none.
template <typename Call>
int errno_after(Call call) {
  errno = 0;
  call();
  return errno;
}

// The wait status of child; one still running after `limit` is killed
// (status of SIGKILL).
inline int status_within(pid_t child, std::chrono::milliseconds limit) {
  int status = -1;
  auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

// Runs body in a forked child and gives its wait status (status_within). The
// child ends with 0 when body returns without a failed assertion, else with 1.
inline int status_of_child(const std::function<void()> &body, std::chrono::milliseconds limit = std::chrono::seconds(10)) {
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    body();
    _exit(::testing::Test::HasFailure() ? 1 : 0);
  }
  return status_within(child, limit);
}

inline bool exited_with_0(int status) { return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0; }

}  // namespace zu::test
