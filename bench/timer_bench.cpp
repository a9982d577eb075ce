// Timer costs of libzu against bare POSIX timers on CLOCK_BOOTTIME with
// SIGEV_THREAD, the calls a daemon without libzu makes: start and stop,
// create and destroy, the whole life of a timer, and the delay from a start
// to the callback; the destroy of many timers against deleting as many bare
// kernel timers; and many timers due at one moment against one thread woken
// as many times.
#include <benchmark/benchmark.h>
#include <linux/futex.h>
#include <pthread.h>
#include <semaphore.h>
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

// The bare calls of a start 10 s away and a stop.
void start_stop_bare(timer_t id) {
  itimerspec setting{};
  setting.it_value.tv_sec = 10;
  timer_settime(id, 0, &setting, nullptr);
  set_bare(id, 0);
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
  for (auto _ : state) start_stop_bare(id);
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

// A timer's whole life: create, start for 10 s, stop, destroy.
void lifetime_libzu(benchmark::State &state) {
  for (auto _ : state) {
    zu_timer *t = zu_timer_create(ignore_expiry, 0, 10, 0);
    zu_timer_start(t);
    zu_timer_stop(t);
    zu_timer_destroy(&t);
  }
}
BENCHMARK(lifetime_libzu);

void lifetime_plain(benchmark::State &state) {
  for (auto _ : state) {
    timer_t id = bare_timer(ignore_notification, nullptr);
    start_stop_bare(id);
    timer_delete(id);
  }
}
BENCHMARK(lifetime_plain);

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

int64_t boottime_ns() {
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return int64_t{now.tv_sec} * 1000000000 + now.tv_nsec;
}

// A storm: state.range(0) timers, each created and started with the delay
// that makes it due at one common moment, far enough ahead for all of them
// to be started first. The time measured runs from that moment to the last
// callback, so the number of timers over it is the callbacks a second.
struct Storm {
  std::atomic<uint32_t> left{0};
  std::atomic<int64_t> last_ns{0};

  static void call(uintptr_t arg) {
    auto *self = reinterpret_cast<Storm *>(arg);
    int64_t now = boottime_ns();
    int64_t seen = self->last_ns.load(std::memory_order_relaxed);
    while (seen < now && !self->last_ns.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
    }
    if (self->left.fetch_sub(1) == 1) {
      syscall(SYS_futex, reinterpret_cast<uint32_t *>(&self->left), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
    }
  }

  void wait() {
    for (uint32_t now; (now = left.load()) != 0;) {
      syscall(SYS_futex, reinterpret_cast<uint32_t *>(&left), FUTEX_WAIT_PRIVATE, now, nullptr, nullptr, 0);
    }
  }
};

void storm_libzu(benchmark::State &state) {
  const auto timers = static_cast<size_t>(state.range(0));
  std::vector<zu_timer *> storm(timers);
  Storm counts;
  for (auto _ : state) {
    counts.left.store(static_cast<uint32_t>(timers));
    counts.last_ns.store(0);
    int64_t due = boottime_ns() + 20000000 + static_cast<int64_t>(timers) * 10000;
    for (zu_timer *&t : storm) {
      int64_t delay = due - boottime_ns();
      if (delay <= 0) {
        state.SkipWithError("the timers could not all be started before their due time");
        return;
      }
      t = zu_timer_create(Storm::call, reinterpret_cast<uintptr_t>(&counts), static_cast<int32_t>(delay / 1000000000),
                          static_cast<int32_t>(delay % 1000000000));
      if (t == nullptr || zu_timer_start(t) != 0) abort();
    }
    counts.wait();
    state.SetIterationTime(static_cast<double>(counts.last_ns.load() - due) / 1e9);
    for (zu_timer *&t : storm) zu_timer_destroy(&t);
  }
}
BENCHMARK(storm_libzu)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime();

// The floor of a storm: as many bare timers, due together, that signal one
// thread which takes each signal with sigwaitinfo and does nothing else; the
// time runs from the due moment to the last signal taken.
struct SignalWaiter {
  std::atomic<pid_t> tid{0};
  std::atomic<uint32_t> left{0};
  std::atomic<int64_t> last_ns{0};

  static void *run(void *arg) {
    auto *self = static_cast<SignalWaiter *>(arg);
    sigset_t own;
    sigemptyset(&own);
    sigaddset(&own, SIGRTMIN);
    self->tid.store(gettid());
    for (;;) {
      siginfo_t info;
      if (sigwaitinfo(&own, &info) < 0) continue;
      self->last_ns.store(boottime_ns(), std::memory_order_relaxed);
      if (self->left.fetch_sub(1) == 1) {
        syscall(SYS_futex, reinterpret_cast<uint32_t *>(&self->left), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
      }
    }
  }
};

void storm_signal_waiter(benchmark::State &state) {
  static SignalWaiter *waiter = nullptr;  // kept for the life of the process
  if (waiter == nullptr) {
    waiter = new SignalWaiter;
    sigset_t all;
    sigset_t before;
    sigfillset(&all);
    pthread_sigmask(SIG_SETMASK, &all, &before);
    pthread_t thread;
    if (pthread_create(&thread, nullptr, SignalWaiter::run, waiter) != 0) abort();
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    while (waiter->tid.load() == 0) sched_yield();
  }
  std::vector<timer_t> storm(static_cast<size_t>(state.range(0)));
  for (auto _ : state) {
    waiter->left.store(static_cast<uint32_t>(storm.size()));
    int64_t due = boottime_ns() + 20000000 + static_cast<int64_t>(storm.size()) * 10000;
    for (timer_t &id : storm) {
      sigevent notification{};
      notification.sigev_notify = SIGEV_THREAD_ID;
      notification.sigev_signo = SIGRTMIN;
      notification._sigev_un._tid = waiter->tid.load();
      if (timer_create(CLOCK_BOOTTIME, &notification, &id) < 0) abort();
      int64_t delay = due - boottime_ns();
      if (delay <= 0) {
        state.SkipWithError("the timers could not all be started before their due time");
        return;
      }
      itimerspec setting{};
      setting.it_value.tv_sec = static_cast<time_t>(delay / 1000000000);
      setting.it_value.tv_nsec = static_cast<long>(delay % 1000000000);
      if (timer_settime(id, 0, &setting, nullptr) < 0) abort();
    }
    for (uint32_t now; (now = waiter->left.load()) != 0;) {
      syscall(SYS_futex, reinterpret_cast<uint32_t *>(&waiter->left), FUTEX_WAIT_PRIVATE, now, nullptr, nullptr, 0);
    }
    state.SetIterationTime(static_cast<double>(waiter->last_ns.load() - due) / 1e9);
    for (timer_t id : storm) timer_delete(id);
  }
}
BENCHMARK(storm_signal_waiter)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime();

// The baseline of a storm: one thread that waits on a semaphore and is woken
// state.range(0) times, as fast as another thread posts; the time runs from
// the first post to the last wake.
struct Waiter {
  sem_t posted;
  uint32_t wakes = 0;
  std::atomic<uint32_t> done{0};
  std::atomic<int64_t> last_wake_ns{0};
  pthread_t thread;

  static void *run(void *arg) {
    auto *self = static_cast<Waiter *>(arg);
    for (;;) {
      for (uint32_t i = 0; i < self->wakes; ++i) sem_wait(&self->posted);
      self->last_wake_ns.store(boottime_ns());
      self->done.store(1);
      syscall(SYS_futex, reinterpret_cast<uint32_t *>(&self->done), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
      sem_wait(&self->posted);  // the next round
    }
  }
};

void storm_waiter(benchmark::State &state) {
  static Waiter *waiter = nullptr;  // kept for the life of the process, blocked between rounds
  if (waiter == nullptr) {
    waiter = new Waiter;
    sem_init(&waiter->posted, 0, 0);
    waiter->done.store(1);
    waiter->wakes = 0;
    if (pthread_create(&waiter->thread, nullptr, Waiter::run, waiter) != 0) abort();
  }
  const auto wakes = static_cast<uint32_t>(state.range(0));
  for (auto _ : state) {
    while (waiter->done.load() == 0) {
      syscall(SYS_futex, reinterpret_cast<uint32_t *>(&waiter->done), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    }
    waiter->wakes = wakes;
    waiter->done.store(0);
    timespec pause{0, 2000000};
    nanosleep(&pause, nullptr);
    int64_t start = boottime_ns();
    sem_post(&waiter->posted);  // ends the waiter's wait between rounds
    for (uint32_t i = 0; i < wakes; ++i) sem_post(&waiter->posted);
    while (waiter->done.load() == 0) {
      syscall(SYS_futex, reinterpret_cast<uint32_t *>(&waiter->done), FUTEX_WAIT_PRIVATE, 0, nullptr, nullptr, 0);
    }
    state.SetIterationTime(static_cast<double>(waiter->last_wake_ns.load() - start) / 1e9);
  }
}
BENCHMARK(storm_waiter)->Arg(100)->Arg(1000)->Arg(10000)->Iterations(3)->UseManualTime();

}  // namespace

BENCHMARK_MAIN();
