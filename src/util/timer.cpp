// One-shot timers over POSIX per-process timers on CLOCK_BOOTTIME. The
// system's timer thread calls the library's notification function, which
// runs the daemon's callback only for a live timer whose arming is due.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "util/timer_slots.h"
#include "zu/util.h"

namespace {

using zu::timers::find_slot;

constexpr int64_t kNsPerSecond = 1000000000;

// The bit of zu_timer::running that a destroy sets while it waits there.
constexpr uint32_t kDestroyWaits = uint32_t{1} << 31;

static_assert(sizeof(std::atomic<uint32_t>) == sizeof(uint32_t));

// Sleeps while *word holds value (or until a wake-up or a signal).
void futex_wait(std::atomic<uint32_t> *word, uint32_t value) {
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAIT_PRIVATE, value, nullptr, nullptr, 0);
}

void futex_wake_all(std::atomic<uint32_t> *word) {
  syscall(SYS_futex, reinterpret_cast<uint32_t *>(word), FUTEX_WAKE_PRIVATE, INT_MAX, nullptr, nullptr, 0);
}

int64_t boottime_ns() {
  timespec now;
  clock_gettime(CLOCK_BOOTTIME, &now);
  return int64_t{now.tv_sec} * kNsPerSecond + now.tv_nsec;
}

// The next arming word after a start (armed) or a stop (disarmed); starts and
// stops may meet an expiry clearing the armed bit, so the count goes up by one
// from whatever value is there.
void set_arming(zu_timer *t, bool armed) {
  uint32_t seen = t->arming.load(std::memory_order_relaxed);
  while (!t->arming.compare_exchange_weak(seen, (((seen >> 1) + 1) << 1) | (armed ? 1 : 0),
                                          std::memory_order_release, std::memory_order_relaxed)) {
  }
}

int arm(const zu_timer *t, int32_t sec, int32_t nsec) {
  itimerspec setting{};
  setting.it_value.tv_sec = sec;
  setting.it_value.tv_nsec = nsec;
  return timer_settime(t->id, 0, &setting, nullptr);
}

// Takes the current arming of t for this expiry, when t is armed and the
// arming is due. A late expiry of an earlier arming, or of the timer that
// had the system's record before t, finds t disarmed or not yet due.
bool claim_due_arming(zu_timer *t) {
  uint32_t seen = t->arming.load(std::memory_order_acquire);
  if ((seen & 1) == 0) return false;
  if (boottime_ns() < t->due_ns.load(std::memory_order_relaxed)) return false;
  return t->arming.compare_exchange_strong(seen, seen & ~uint32_t{1}, std::memory_order_acq_rel);
}

// The notification function of every timer: its value is the timer's token.
// The count of running notifications goes up before the token is compared,
// so that a destroy that clears the token next sees this one and waits.
void notify(union sigval value) {
  auto token = reinterpret_cast<uintptr_t>(value.sival_ptr);
  zu_timer *t = find_slot(token);
  if (t == nullptr) return;
  t->running.fetch_add(1, std::memory_order_seq_cst);
  bool release = false;
  if (t->token.load(std::memory_order_seq_cst) == token && claim_due_arming(t)) {
    zu::timers::callback_began(t);
    t->callback(t->arg);
    release = zu::timers::callback_ended();
  }
  if (t->running.fetch_sub(1, std::memory_order_release) & kDestroyWaits) futex_wake_all(&t->running);
  if (release) zu::timers::release_slot(t);
}

}  // namespace

extern "C" {

ZU_API zu_timer *zu_timer_create(zu_timer_fn callback, uintptr_t arg, int32_t sec, int32_t nsec) {
  uintptr_t token;
  zu_timer *t = zu::timers::acquire_slot(&token);
  if (t == nullptr) return nullptr;
  t->sec = sec;
  t->nsec = nsec;
  t->callback = callback;
  t->arg = arg;
  set_arming(t, false);
  sigevent notification{};
  notification.sigev_notify = SIGEV_THREAD;
  notification.sigev_notify_function = notify;
  notification.sigev_value.sival_ptr = reinterpret_cast<void *>(token);
  if (timer_create(CLOCK_BOOTTIME, &notification, &t->id) < 0) {
    zu::timers::release_slot(t);
    return nullptr;
  }
  t->token.store(token, std::memory_order_release);
  return t;
}

// The arming is recorded before the system timer is set, and due from a
// time no later than the system's expiry, so a prompt expiry finds it.
ZU_API int zu_timer_start(zu_timer *t) {
  t->due_ns.store(boottime_ns() + int64_t{t->sec} * kNsPerSecond + t->nsec, std::memory_order_relaxed);
  set_arming(t, t->sec != 0 || t->nsec != 0);
  int result = arm(t, t->sec, t->nsec);
  if (result < 0) set_arming(t, false);
  return result;
}

ZU_API int zu_timer_stop(zu_timer *t) {
  set_arming(t, false);
  return arm(t, 0, 0);
}

ZU_API void zu_timer_gettime(zu_timer_time *out, zu_timer *t) {
  itimerspec left{};
  timer_gettime(t->id, &left);  // a failed query leaves 0 s 0 ns
  out->sec = static_cast<int32_t>(left.it_value.tv_sec);
  out->nsec = static_cast<int32_t>(left.it_value.tv_nsec);
}

// Once the token is cleared no notification gets past its check; those
// already past it are waited for, except the one running this call.
ZU_API int zu_timer_destroy(zu_timer **t) {
  if (t == nullptr || *t == nullptr) return 0;
  zu_timer *timer = *t;
  timer->token.store(0, std::memory_order_seq_cst);
  timer_delete(timer->id);
  uint32_t own = zu::timers::destroying_from_own_callback(timer) ? 1 : 0;
  uint32_t seen = timer->running.fetch_or(kDestroyWaits, std::memory_order_seq_cst) | kDestroyWaits;
  while ((seen & ~kDestroyWaits) != own) {
    futex_wait(&timer->running, seen);
    seen = timer->running.load(std::memory_order_acquire);
  }
  timer->running.fetch_and(~kDestroyWaits, std::memory_order_relaxed);
  if (own == 0) zu::timers::release_slot(timer);
  *t = nullptr;
  return 0;
}

}  // extern "C"
