// Thread primitives over POSIX threads, with libzu's result codes.
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <sched.h>

#include "util/refused.h"
#include "zu/thread.h"

namespace {

using zu::refuse;
using zu::refused;

// POSIX reports 0 for success; everything else is a plain failure.
int result_of(int posix_error) { return posix_error == 0 ? thrd_success : thrd_error; }

// As result_of, with the deadline of a timed call told apart.
int timed_result_of(int posix_error) {
  // Only the timed calls come through here, so that a passed deadline can be told from a real
  // failure.
  return posix_error == ETIMEDOUT ? thrd_timedout : result_of(posix_error);
}

// What a new thread needs to run; freed by the thread before it calls func.
struct StartRecord {
  thrd_start_t func;
  void *arg;
};

void *start_routine(void *raw) {
  auto *record = static_cast<StartRecord *>(raw);
  // Both fields are copied out so that the record can be freed before func runs; func may end the
  // thread through thrd_exit and never come back here.
  thrd_start_t func = record->func;
  void *arg = record->arg;
  free(record);
  // The int result travels inside the pointer value itself, with no storage behind it; thrd_join
  // turns it back, so -1 arrives as -1.
  return reinterpret_cast<void *>(static_cast<intptr_t>(func(arg)));
}

}  // namespace

extern "C" {

ZU_API int mtx_init(mtx_t *mtx, int type) {
  if (mtx == nullptr) return refused(thrd_error);
  pthread_mutexattr_t attr;
  pthread_mutexattr_init(&attr);
  // type is tested as a bit mask, and only the recursive bit changes the mutex. Timed locking
  // needs no attribute, since pthread_mutex_timedlock works on an ordinary mutex.
  if (type & mtx_recursive) pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
  int error = pthread_mutex_init(mtx, &attr);
  pthread_mutexattr_destroy(&attr);
  return result_of(error);
}

ZU_API void mtx_destroy(mtx_t *mtx) {
  if (mtx == nullptr) return refuse();
  pthread_mutex_destroy(mtx);
}

ZU_API int mtx_lock(mtx_t *mtx) {
  return mtx == nullptr ? refused(thrd_error) : result_of(pthread_mutex_lock(mtx));
}

ZU_API int mtx_unlock(mtx_t *mtx) {
  return mtx == nullptr ? refused(thrd_error) : result_of(pthread_mutex_unlock(mtx));
}

ZU_API int mtx_timedlock(mtx_t *mtx, const struct timespec *deadline) {
  if (mtx == nullptr || deadline == nullptr) return refused(thrd_error);
  // The deadline is an absolute CLOCK_REALTIME time, not a duration.
  return timed_result_of(pthread_mutex_timedlock(mtx, deadline));
}

ZU_API int mtx_trylock(mtx_t *mtx) {
  if (mtx == nullptr) return refused(thrd_busy);
  // Every failure reads as thrd_busy, so a caller learns only that it does not hold the lock.
  return pthread_mutex_trylock(mtx) == 0 ? thrd_success : thrd_busy;
}

ZU_API int cnd_init(cnd_t *cnd) {
  return cnd == nullptr ? refused(thrd_error) : result_of(pthread_cond_init(cnd, nullptr));
}

ZU_API void cnd_destroy(cnd_t *cnd) {
  if (cnd == nullptr) return refuse();
  pthread_cond_destroy(cnd);
}

ZU_API int cnd_signal(cnd_t *cnd) {
  return cnd == nullptr ? refused(thrd_error) : result_of(pthread_cond_signal(cnd));
}

ZU_API int cnd_broadcast(cnd_t *cnd) {
  return cnd == nullptr ? refused(thrd_error) : result_of(pthread_cond_broadcast(cnd));
}

ZU_API int cnd_wait(cnd_t *cnd, mtx_t *mtx) {
  if (cnd == nullptr || mtx == nullptr) return refused(thrd_error);
  // The caller must hold mtx. It is released during the wait and held again on return, and wakeups
  // can be spurious, so the awaited condition has to be tested in a loop.
  return result_of(pthread_cond_wait(cnd, mtx));
}

ZU_API int cnd_timedwait(cnd_t *cnd, mtx_t *mtx, const struct timespec *deadline) {
  if (cnd == nullptr || mtx == nullptr || deadline == nullptr) return refused(thrd_error);
  // After thrd_timedout the caller holds mtx again too, and must still unlock it.
  return timed_result_of(pthread_cond_timedwait(cnd, mtx, deadline));
}

ZU_API int thrd_create(thrd_t *thr, thrd_start_t func, void *arg) {
  if (thr == nullptr || func == nullptr) {
    if (thr != nullptr) *thr = 0;
    return refused(thrd_error);
  }
  // The record lives on the heap because the new thread may read it after this call has returned
  // and its stack frame is gone.
  auto *record = static_cast<StartRecord *>(malloc(sizeof(StartRecord)));
  if (record == nullptr) return thrd_nomem;
  record->func = func;
  record->arg = arg;
  // On success the record belongs to the new thread, which may already have freed it, so it must
  // not be touched afterwards.
  if (pthread_create(thr, nullptr, start_routine, record) != 0) {
    *thr = 0;
    // No thread was started to free the record, so it is freed here.
    free(record);
    return thrd_error;
  }
  return thrd_success;
}

ZU_API thrd_t thrd_current(void) { return pthread_self(); }
ZU_API int thrd_detach(thrd_t thr) { return result_of(pthread_detach(thr)); }
ZU_API int thrd_equal(thrd_t a, thrd_t b) { return pthread_equal(a, b); }

ZU_API void thrd_exit(int res) {
  // Uses the same encoding as start_routine, so thrd_join reads both ways of ending alike.
  pthread_exit(reinterpret_cast<void *>(static_cast<intptr_t>(res)));
}

ZU_API int thrd_join(thrd_t thr, int *res) {
  void *value = nullptr;
  // A failed join leaves *res unwritten. A successful one uses up the handle, which must not be
  // joined or detached again.
  if (pthread_join(thr, &value) != 0) return thrd_error;
  if (res != nullptr) *res = static_cast<int>(reinterpret_cast<intptr_t>(value));
  return thrd_success;
}

ZU_API int thrd_sleep(const struct timespec *duration, struct timespec *remaining) {
  if (duration == nullptr) return refused(-2);
  if (nanosleep(duration, remaining) == 0) return 0;
  // An interrupted sleep gives -1, with the unslept time in remaining if that was passed; other
  // failures give -2.
  return errno == EINTR ? -1 : -2;
}

ZU_API void thrd_yield(void) { sched_yield(); }

ZU_API int tss_create(tss_t *key, tss_dtor_t dtor) {
  return key == nullptr ? refused(thrd_error) : result_of(pthread_key_create(key, dtor));
}
// Deleting a key runs no destructors, so values that threads still store under it are left for the
// caller to free.
ZU_API void tss_delete(tss_t key) { pthread_key_delete(key); }
ZU_API void *tss_get(tss_t key) { return pthread_getspecific(key); }
ZU_API int tss_set(tss_t key, void *value) { return result_of(pthread_setspecific(key, value)); }

}  // extern "C"
