// Timer costs of libzu against bare POSIX timers on CLOCK_BOOTTIME with
// SIGEV_THREAD, the calls a daemon without libzu makes: start and stop,
// create and destroy, and the delay from a start to the callback; and the
// destroy of many timers against deleting as many bare kernel timers.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <vector>

#include "zu/util.h"

namespace {

void ignore_expiry(uintptr_t) {}
void ignore_notification(union sigval) {}

timer_t bare_timer(void (*notify)(union sigval), void *value) {
  sigevent notification{};
  notification.sigev_notify = SIGEV_THREAD;
  notification.sigev_notify_function = notify;
  notification.sigev_value.sival_ptr = value;
  timer_t id;
  if (timer_create(CLOCK_BOOTTIME, &notification, &id) < 0) abort();
  return id;
}

void set_bare(timer_t id, long nsec) {
  itimerspec setting{};
  setting.it_value.tv_nsec = nsec;
  if (timer_settime(id, 0, &setting, nullptr) < 0) abort();
}

// A start and a stop of a timer 10 s away: it never expires.
void start_stop_libzu(benchmark::State &state) {
  zu_timer *t = zu_timer_create(ignore_expiry, 0, 10, 0);
  for (auto _ : state) {
    zu_timer_start(t);
    zu_timer_stop(t);
  }
  zu_timer_destroy(&t);
}
BENCHMARK(start_stop_libzu);

void start_stop_plain(benchmark::State &state) {
  timer_t id = bare_timer(ignore_notification, nullptr);
  for (auto _ : state) {
    itimerspec setting{};
    setting.it_value.tv_sec = 10;
    timer_settime(id, 0, &setting, nullptr);
    set_bare(id, 0);
  }
  timer_delete(id);
}
BENCHMARK(start_stop_plain);

void create_destroy_libzu(benchmark::State &state) {
  for (auto _ : state) {
    zu_timer *t = zu_timer_create(ignore_expiry, 0, 1, 0);
    zu_timer_destroy(&t);
  }
}
BENCHMARK(create_destroy_libzu);

void create_destroy_plain(benchmark::State &state) {
  for (auto _ : state) timer_delete(bare_timer(ignore_notification, nullptr));
}
BENCHMARK(create_destroy_plain);

// The destroy of 30,000 timers in creation order; their creation is not
// timed. The baseline deletes as many timers that signal a thread, the
// kernel's share of the work.
constexpr int kManyTimers = 30000;

void destroy_many_libzu(benchmark::State &state) {
  std::vector<zu_timer *> timers(kManyTimers);
  for (auto _ : state) {
    state.PauseTiming();
    for (zu_timer *&t : timers) t = zu_timer_create(ignore_expiry, 0, 10, 0);
    state.ResumeTiming();
    for (zu_timer *&t : timers) zu_timer_destroy(&t);
  }
}
BENCHMARK(destroy_many_libzu)->Unit(benchmark::kMillisecond);

void destroy_many_plain(benchmark::State &state) {
  std::vector<timer_t> timers(kManyTimers);
  sigevent notification{};
  notification.sigev_notify = SIGEV_SIGNAL;
  notification.sigev_signo = SIGRTMIN;
  for (auto _ : state) {
    state.PauseTiming();
    for (timer_t &id : timers) {
      if (timer_create(CLOCK_BOOTTIME, &notification, &id) < 0) abort();
    }
    state.ResumeTiming();
    for (timer_t id : timers) timer_delete(id);
  }
}
BENCHMARK(destroy_many_plain)->Unit(benchmark::kMillisecond);

// Expiries: each round arms a 1 us delay and sleeps until the callback has
// counted it.
std::atomic<uint32_t> expired{0};

void count_expiry() {
  expired.fetch_add(1);
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(&expired), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}
void count_libzu_expiry(uintptr_t) { count_expiry(); }
void count_plain_expiry(union sigval) { count_expiry(); }

void wait_for_expiry(uint32_t before) {
  for (uint32_t now; (now = expired.load()) == before;) {
    syscall(SYS_futex, reinterpret_cast<uint32_t *>(&expired), FUTEX_WAIT_PRIVATE, now, nullptr, nullptr, 0);
  }
}

void expiry_libzu(benchmark::State &state) {
  zu_timer *t = zu_timer_create(count_libzu_expiry, 0, 0, 1000);
  for (auto _ : state) {
    uint32_t before = expired.load();
    zu_timer_start(t);
    wait_for_expiry(before);
  }
  zu_timer_destroy(&t);
}
BENCHMARK(expiry_libzu)->UseRealTime();

void expiry_plain(benchmark::State &state) {
  timer_t id = bare_timer(count_plain_expiry, nullptr);
  for (auto _ : state) {
    uint32_t before = expired.load();
    set_bare(id, 1000);
    wait_for_expiry(before);
  }
  timer_delete(id);
}
BENCHMARK(expiry_plain)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
