// One-shot timers over POSIX per-process timers on CLOCK_BOOTTIME. Each
// timer signals the library's notification thread (timer/timer_notify.h),
// which runs the daemon's callback only for a live timer whose arming is due.
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>

#include "timer/timer_arming.h"
#include "timer/timer_callback.h"
#include "timer/timer_holds.h"
#include "timer/timer_notify.h"
#include "timer/timer_slots.h"
#include "zu/util.h"

// glibc names the target thread of a notification by the kernel's field.
#ifndef sigev_notify_thread_id
#define sigev_notify_thread_id _sigev_un._tid
#endif

namespace {

using zu::timers::boottime_ns;
using zu::timers::kNsPerSecond;
using zu::timers::set_arming;

int arm(const zu_timer *t, int32_t sec, int32_t nsec) {
  itimerspec setting{};
  setting.it_value.tv_sec = sec;
  setting.it_value.tv_nsec = nsec;
  return timer_settime(t->id, 0, &setting, nullptr);
}

// A handle that has a system timer in this process: not NULL, not inherited
// through a fork.
bool usable(const zu_timer *t) {
  if (t != nullptr && !t->inherited) return true;
  errno = EINVAL;
  return false;
}

}  // namespace

extern "C" {

ZU_API zu_timer *zu_timer_create(zu_timer_fn callback, uintptr_t arg, int32_t sec, int32_t nsec) {
  if (callback == nullptr) {
    errno = EINVAL;
    return nullptr;
  }
  pid_t notified = zu::timers::notification_thread();
  if (notified == 0) return nullptr;
  uintptr_t token;
  zu_timer *t = zu::timers::acquire_slot(&token);
  if (t == nullptr) return nullptr;
  t->sec = sec;
  t->nsec = nsec;
  t->callback = callback;
  t->arg = arg;
  t->creator_mask = zu::timers::calling_thread_mask();
  t->inherited = false;
  t->arming.store(0, std::memory_order_relaxed);
  sigevent notification{};
  notification.sigev_notify = SIGEV_THREAD_ID;
  notification.sigev_signo = zu::timers::notification_signal();
  notification.sigev_value.sival_ptr = reinterpret_cast<void *>(token);
  notification.sigev_notify_thread_id = notified;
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
  if (!usable(t)) return -1;
  set_arming(t, t->sec != 0 || t->nsec != 0, boottime_ns() + int64_t{t->sec} * kNsPerSecond + t->nsec);
  int result = arm(t, t->sec, t->nsec);
  if (result < 0) set_arming(t, false, 0);
  return result;
}

ZU_API int zu_timer_stop(zu_timer *t) {
  if (!usable(t)) return -1;
  set_arming(t, false, 0);
  return arm(t, 0, 0);
}

ZU_API void zu_timer_gettime(zu_timer_time *out, zu_timer *t) {
  if (out == nullptr) {
    errno = EINVAL;
    return;
  }
  itimerspec left{};
  if (usable(t)) timer_gettime(t->id, &left);  // a failed query leaves 0 s 0 ns
  out->sec = static_cast<int32_t>(left.it_value.tv_sec);
  out->nsec = static_cast<int32_t>(left.it_value.tv_nsec);
}

// Once the token is cleared no expiry gets past its check; those already past
// it are waited for before the system timer is deleted.
ZU_API int zu_timer_destroy(zu_timer **t) {
  if (t == nullptr || *t == nullptr) return 0;
  zu_timer *timer = *t;
  timer->token.store(0, std::memory_order_seq_cst);
  zu::timers::destroy_when_idle(timer);
  *t = nullptr;
  return 0;
}

}  // extern "C"
