// A program the timer tests run in a fresh process, one whose first timer is
// still to be made:
//   fork-at-first-timer ROUNDS forks, ROUNDS times, while another thread
//                              makes the process's first timer; the child
//                              makes a timer and sees it fire
//   foreign-signal             destroys its only timer before it is due, and
//                              sends the timers' signal itself once it is
// Exits with 0 when all went well, 1 when not (a hung child is killed after
// 5 s).
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "zu/util.h"

namespace {

using namespace std::chrono_literals;

std::atomic<int> calls{0};

void count(uintptr_t) { calls.fetch_add(1); }

// Waits up to limit for calls to reach n.
bool called(int n, std::chrono::milliseconds limit) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (calls.load() < n && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(1ms);
  return calls.load() >= n;
}

// The child's part: a timer of its own fires within 5 s.
[[noreturn]] void child_makes_a_timer() {
  zu_timer *t = zu_timer_create(count, 0, 0, 1000000);
  bool fired = t != nullptr && zu_timer_start(t) == 0 && called(1, 5s);
  _exit(fired ? 0 : 1);
}

// Waits up to limit for child to exit with 0; kills it after that.
bool child_succeeded(pid_t child, std::chrono::seconds limit) {
  int status = 0;
  auto end = std::chrono::steady_clock::now() + limit;
  while (waitpid(child, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      kill(child, SIGKILL);
      waitpid(child, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// One round in a process that has made no timer: forks while another thread
// makes the first timer, after spins turns of a busy loop. The fork first
// copies the page tables of a large region (it lies below the libraries),
// which gives the maker time to take a lock of the timers while the fork is
// under way.
[[noreturn]] void fork_while_the_first_timer_is_made(long spins) {
  std::atomic<bool> ready{false};
  std::atomic<bool> go{false};
  std::thread maker([&ready, &go, spins] {
    ready.store(true);
    while (!go.load()) {
    }
    std::atomic<long> spun{0};
    while (spun.fetch_add(1, std::memory_order_relaxed) < spins) {
    }
    zu_timer *t = zu_timer_create(count, 0, 10, 0);
    zu_timer_destroy(&t);
  });
  while (!ready.load()) {
  }
  go.store(true);
  pid_t child = fork();
  if (child == 0) child_makes_a_timer();
  maker.join();
  _exit(child > 0 && child_succeeded(child, 5s) ? 0 : 1);
}

// Rounds in processes forked from this one, which makes no timer itself;
// stops at the first failed round.
int fork_at_first_timer(long rounds) {
  constexpr size_t kRegion = size_t{64} << 20;
  if (mmap(nullptr, kRegion, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0) == MAP_FAILED) {
    return 1;
  }
  for (long round = 0; round < rounds; ++round) {
    pid_t fresh = fork();
    if (fresh == 0) fork_while_the_first_timer_is_made(round * 37 % 4000);
    if (fresh < 0 || !child_succeeded(fresh, 10s)) return 1;
  }
  return 0;
}

// The destroyed timer's record is the first of the table, which a signal
// carrying no timer's value (0) names. The timers' signal is blocked here, so
// the one sent to the process goes to the notification thread.
std::atomic<bool> destroyed{false};
std::atomic<int> after_destroy{0};

void count_after_destroy(uintptr_t) {
  if (destroyed.load()) after_destroy.fetch_add(1);
}

int foreign_signal() {
  sigset_t own;
  sigemptyset(&own);
  sigaddset(&own, SIGRTMAX - 2);
  pthread_sigmask(SIG_BLOCK, &own, nullptr);
  zu_timer *t = zu_timer_create(count_after_destroy, 0, 0, 20000000);
  zu_timer *later = zu_timer_create(count, 0, 0, 1000000);
  if (t == nullptr || later == nullptr || zu_timer_start(t) != 0) return 1;
  zu_timer_destroy(&t);
  destroyed.store(true);
  std::this_thread::sleep_for(40ms);  // the destroyed timer's arming is due by now
  if (kill(getpid(), SIGRTMAX - 2) != 0) return 1;
  // Signals of one number are taken in order: once the later timer has called
  // back, the one sent was taken before it.
  if (zu_timer_start(later) != 0 || !called(1, 5s)) return 1;
  zu_timer_destroy(&later);
  std::this_thread::sleep_for(50ms);
  return after_destroy.load() == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc == 3 && strcmp(argv[1], "fork-at-first-timer") == 0) return fork_at_first_timer(atol(argv[2]));
  if (argc == 2 && strcmp(argv[1], "foreign-signal") == 0) return foreign_signal();
  return 2;
}
