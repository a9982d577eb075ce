// One-shot timers over POSIX per-process timers on CLOCK_BOOTTIME, whose
// expiry runs the callback on a thread of the system's timer machinery.
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <ctime>

#include "zu/util.h"

struct zu_timer {
  timer_t id;
  int32_t sec;
  int32_t nsec;
};

namespace {

using SigevFunction = void (*)(union sigval);

// The callback is handed to the system as the notification function itself,
// so an expiry that races with zu_timer_destroy reads nothing of the freed
// record. A pointer-sized integer and union sigval are passed alike on every
// ABI the library is built for; the cast goes through void (*)(void), the
// generic function pointer type, to say that this is deliberate.
SigevFunction as_notify_function(zu_timer_fn callback) {
  static_assert(sizeof(union sigval) == sizeof(uintptr_t));
  return reinterpret_cast<SigevFunction>(reinterpret_cast<void (*)(void)>(callback));
}

int arm(const zu_timer *t, int32_t sec, int32_t nsec) {
  itimerspec setting{};
  setting.it_value.tv_sec = sec;
  setting.it_value.tv_nsec = nsec;
  return timer_settime(t->id, 0, &setting, nullptr);
}

}  // namespace

extern "C" {

ZU_API zu_timer *zu_timer_create(zu_timer_fn callback, uintptr_t arg, int32_t sec, int32_t nsec) {
  auto *t = static_cast<zu_timer *>(malloc(sizeof(zu_timer)));
  if (t == nullptr) return nullptr;
  t->sec = sec;
  t->nsec = nsec;
  sigevent notification{};
  notification.sigev_notify = SIGEV_THREAD;
  notification.sigev_notify_function = as_notify_function(callback);
  notification.sigev_value.sival_ptr = reinterpret_cast<void *>(arg);
  if (timer_create(CLOCK_BOOTTIME, &notification, &t->id) < 0) {
    free(t);
    return nullptr;
  }
  return t;
}

ZU_API int zu_timer_start(zu_timer *t) { return arm(t, t->sec, t->nsec); }

ZU_API int zu_timer_stop(zu_timer *t) { return arm(t, 0, 0); }

ZU_API void zu_timer_gettime(zu_timer_time *out, zu_timer *t) {
  itimerspec left{};
  timer_gettime(t->id, &left);  // a failed query leaves 0 s 0 ns
  out->sec = static_cast<int32_t>(left.it_value.tv_sec);
  out->nsec = static_cast<int32_t>(left.it_value.tv_nsec);
}

ZU_API int zu_timer_destroy(zu_timer **t) {
  if (t == nullptr || *t == nullptr) return 0;
  timer_delete((*t)->id);
  free(*t);
  *t = nullptr;
  return 0;
}

}  // extern "C"
