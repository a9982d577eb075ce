#include "timer/timer_callback.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#include "timer/timer_arming.h"

namespace zu::timers {

uint64_t calling_thread_mask() {
  sigset_t set;
  pthread_sigmask(SIG_BLOCK, nullptr, &set);
  uint64_t bits = 0;
  memcpy(&bits, &set, std::min(sizeof bits, sizeof set));
  return bits;
}

// Linux's sigset_t, in the C library as in the kernel, holds signal n at bit
// n - 1 of an array of words from the first byte on, so its first 8 bytes are
// signals 1 to 64 (bionic's 32-bit sigset_t has only 4).
sigset_t signal_set(uint64_t bits) {
  sigset_t set;
  sigemptyset(&set);
  memcpy(&set, &bits, std::min(sizeof bits, sizeof set));
  return set;
}

// As the caller holds t, a token that is not 0 is still t's. The thread is
// marked first, so that nothing slow (the first use of thread-local storage)
// comes between the claim and the callback.
void call_back_if_due(zu_timer *t) {
  set_callback_slot(t);
  if (t->token.load(std::memory_order_seq_cst) != 0 && claim_due_arming(t)) t->callback(t->arg);
  set_callback_slot(nullptr);
}

}  // namespace zu::timers
