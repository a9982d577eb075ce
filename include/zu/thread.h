/**
 * @file
 * Thread primitives: mutexes, condition variables, threads and
 * thread-specific storage over POSIX threads, under the standard thread
 * interface's names but with libzu's own result codes (thrd_success is 1).
 * The caller owns every object; the library only initialises and finalises it.
 * Deadlines are absolute CLOCK_REALTIME times; thrd_sleep durations are relative.
 * The types are the platform's POSIX thread types, in their natural C layout.
 */
#ifndef ZU_THREAD_H
#define ZU_THREAD_H

#if defined(_THREADS_H) || defined(_THREADS_H_)
#error "zu/thread.h is libzu's own thread interface (thrd_success is 1, thrd_t is pthread_t); it cannot be combined with <threads.h>"
#endif

#include <pthread.h>
#include <time.h>

#include "zu/api.h"

ZU_BEGIN_DECLS

/** @defgroup zu_threads mutexes, condition variables, threads, thread-specific storage
 * A NULL object, deadline, duration, handle pointer or thread function is
 * refused with errno EINVAL and the function's failure result: thrd_error,
 * thrd_busy from mtx_trylock, -2 from thrd_sleep, nothing done by a destroy.
 * @{ */

/** Result codes of every function below that reports success or failure. */
enum {
  thrd_error = 0,    /**< the operation failed */
  thrd_success = 1,  /**< the operation succeeded */
  thrd_timedout = 2, /**< a timed operation reached its deadline */
  thrd_busy = 3,     /**< a try-lock found the mutex unavailable */
  thrd_nomem = 4     /**< no memory for a new thread's start record */
};

/** Mutex type flags for mtx_init; only mtx_recursive has an effect. */
enum {
  mtx_plain = 0,
  mtx_timed = 1, /**< every mutex accepts mtx_timedlock; kept for portable callers */
  mtx_recursive = 2
};

typedef pthread_mutex_t mtx_t;            /**< a mutex */
typedef pthread_cond_t cnd_t;             /**< a condition variable */
typedef pthread_t thrd_t;                 /**< a thread handle */
typedef pthread_key_t tss_t;              /**< a thread-specific storage key */
typedef int (*thrd_start_t)(void *arg);   /**< a thread's function; its result is the thread's */
typedef void (*tss_dtor_t)(void *value);  /**< a thread-specific value's destructor */

/** Initialises *mtx, recursive when type holds mtx_recursive. 1 done, 0 failed. */
ZU_API int mtx_init(mtx_t *mtx, int type);
/** Destroys *mtx; it must be unlocked. */
ZU_API void mtx_destroy(mtx_t *mtx);
/** Locks *mtx, blocking. 1 locked, 0 failed. */
ZU_API int mtx_lock(mtx_t *mtx);
/** Locks *mtx, waiting at most until deadline. 1 locked, 2 deadline reached, 0 failed. */
ZU_API int mtx_timedlock(mtx_t *mtx, const struct timespec *deadline);
/** Locks *mtx if it is free. 1 locked, 3 on every failure. */
ZU_API int mtx_trylock(mtx_t *mtx);
/** Unlocks *mtx. 1 unlocked, 0 failed. */
ZU_API int mtx_unlock(mtx_t *mtx);

/** Initialises *cnd with default attributes. 1 done, 0 failed. */
ZU_API int cnd_init(cnd_t *cnd);
/** Destroys *cnd; no thread may be waiting on it. */
ZU_API void cnd_destroy(cnd_t *cnd);
/** Wakes one waiter of *cnd. 1 done, 0 failed. */
ZU_API int cnd_signal(cnd_t *cnd);
/** Wakes every waiter of *cnd. 1 done, 0 failed. */
ZU_API int cnd_broadcast(cnd_t *cnd);
/** Releases *mtx, waits on *cnd, locks *mtx again. 1 woken, 0 failed. */
ZU_API int cnd_wait(cnd_t *cnd, mtx_t *mtx);
/** As cnd_wait, until deadline at most. 1 woken, 2 deadline reached (mutex held again), 0 failed. */
ZU_API int cnd_timedwait(cnd_t *cnd, mtx_t *mtx, const struct timespec *deadline);

/** Starts a joinable thread running func(arg) and stores its handle in *thr;
 * the caller joins or detaches it. 1 started; 4 no memory for the start
 * record; 0 not created (*thr set to 0). */
ZU_API int thrd_create(thrd_t *thr, thrd_start_t func, void *arg);
/** The calling thread's handle. */
ZU_API thrd_t thrd_current(void);
/** Detaches thr; its resources are released when it ends. 1 done, 0 failed. */
ZU_API int thrd_detach(thrd_t thr);
/** Non-zero when a and b name the same thread, else 0. */
ZU_API int thrd_equal(thrd_t a, thrd_t b);
/** Ends the calling thread with result res. */
ZU_API void thrd_exit(int res) __attribute__((noreturn));
/** Waits for thr to end; stores its result in *res unless res is NULL. 1 joined, 0 failed. */
ZU_API int thrd_join(thrd_t thr, int *res);
/** Sleeps for *duration. 0 slept it all; -1 interrupted (time left in *remaining
 * unless NULL); -2 any other failure, such as nanoseconds beyond a second. */
ZU_API int thrd_sleep(const struct timespec *duration, struct timespec *remaining);
/** Lets other threads run. */
ZU_API void thrd_yield(void);

/** Creates a key in *key, the caller's to tss_delete; dtor (may be NULL) runs
 * on a thread's value when it ends. 1 done, 0 failed. */
ZU_API int tss_create(tss_t *key, tss_dtor_t dtor);
/** Deletes key; no destructor runs. */
ZU_API void tss_delete(tss_t key);
/** The calling thread's value for key; NULL when it set none. */
ZU_API void *tss_get(tss_t key);
/** Sets the calling thread's value for key. 1 done, 0 failed. */
ZU_API int tss_set(tss_t key, void *value);

/** @} */

ZU_END_DECLS

#endif
