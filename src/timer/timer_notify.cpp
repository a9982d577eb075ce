// The notification thread blocks every signal and takes the timers' own with
// sigwaitinfo; each carries its timer's token. An expiry of a live timer
// whose arming is due goes to a callback thread (timer/timer_pool.h), which
// claims the arming and only then calls back, so a stop that returns before
// the claim still cancels the expiry. When no thread can be started the claim
// and the callback run on the notification thread itself, so that no expiry
// is lost. Signals of one number queue up in order, one per timer, so
// expiries wait there while a callback runs on this thread.
#include "timer/timer_notify.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>

#include "timer/timer_arming.h"
#include "timer/timer_callback.h"
#include "timer/timer_holds.h"
#include "timer/timer_pool.h"
#include "timer/timer_slots.h"

namespace zu::timers {
namespace {

// Guards starting the thread; the fork handlers keep it free in a child.
pthread_mutex_t start_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_cond_t started = PTHREAD_COND_INITIALIZER;
std::atomic<pid_t> notification_tid{0};

void lock_start() { pthread_mutex_lock(&start_mutex); }
void unlock_start() { pthread_mutex_unlock(&start_mutex); }

// A child has no notification thread; a starter that waited for one at the
// fork is not there either.
void forget_in_child() {
  notification_tid.store(0, std::memory_order_relaxed);
  pthread_cond_init(&started, nullptr);
  unlock_start();
}

// Set when the library is loaded, before any thread can hold start_mutex: a
// fork between taking it and setting the handlers would leave it held in the
// child for ever.
const bool fork_handlers_set = pthread_atfork(lock_start, unlock_start, forget_in_child) == 0;

// On the notification thread, with the mask of t's creator but the timers'
// own signal blocked still, so that expiries due meanwhile wait in the queue;
// the thread's own mask is back afterwards, whatever the callback changed.
void call_back_here(zu_timer *t) {
  sigset_t creators = signal_set(t->creator_mask);
  sigaddset(&creators, notification_signal());
  sigset_t own;
  pthread_sigmask(SIG_SETMASK, &creators, &own);
  call_back_if_due(t);
  pthread_sigmask(SIG_SETMASK, &own, nullptr);
}

// The hold taken here goes to the callback thread with the expiry.
void deliver(uintptr_t token) {
  zu_timer *t = find_slot(token);
  if (t == nullptr) return;
  take_hold(t);
  if (t->token.load(std::memory_order_seq_cst) == token && arming_due(t)) {
    if (hand_to_callback_thread(t)) return;
    call_back_here(t);
  }
  end_hold(t);
}

void *notification_loop(void *) {
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, notification_signal());
  pthread_mutex_lock(&start_mutex);
  notification_tid.store(gettid(), std::memory_order_release);
  pthread_cond_broadcast(&started);
  pthread_mutex_unlock(&start_mutex);
  for (;;) {
    siginfo_t info;
    if (sigwaitinfo(&own, &info) < 0 || info.si_code != SI_TIMER) continue;
    deliver(reinterpret_cast<uintptr_t>(info.si_value.sival_ptr));
  }
}

// With start_mutex held. The thread starts with every signal blocked.
pid_t start_thread() {
  sigset_t all;
  sigset_t caller;
  sigfillset(&all);
  pthread_sigmask(SIG_SETMASK, &all, &caller);
  pthread_t thread;
  int error = pthread_create(&thread, nullptr, notification_loop, nullptr);
  pthread_sigmask(SIG_SETMASK, &caller, nullptr);
  if (error != 0) {
    errno = error;
    return 0;
  }
  pthread_detach(thread);
  while (notification_tid.load(std::memory_order_relaxed) == 0) pthread_cond_wait(&started, &start_mutex);
  return notification_tid.load(std::memory_order_relaxed);
}

}  // namespace

// A real-time signal, so that each timer's expiry is queued with its token
// and none merges with another's. The top two are not used: user-mode
// emulators keep them for themselves.
int notification_signal() { return SIGRTMAX - 2; }

pid_t notification_thread() {
  pid_t tid = notification_tid.load(std::memory_order_acquire);
  if (tid != 0) return tid;
  if (!fork_handlers_set) {
    errno = ENOMEM;
    return 0;
  }
  pthread_mutex_lock(&start_mutex);
  tid = notification_tid.load(std::memory_order_relaxed);
  if (tid == 0) tid = start_thread();
  pthread_mutex_unlock(&start_mutex);
  return tid;
}

}  // namespace zu::timers
