// Process launching with fork and execv: no shell, no quoting, no PATH search.
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "log/line_texts.h"
#include "log/own_log.h"
#include "util/format_alloc.h"
#include "util/refused.h"
#include "util/retry.h"
#include "zu/util.h"

namespace {

// The exit status of a child whose program could not be started.
constexpr int kCannotStart = 2;

// Splits cmd at blanks into a null-terminated word list; runs of blanks and
// blanks at either end make no empty words. The list and a copy of the words
// share one allocation from malloc, which the caller frees. Every word is
// kept: n characters hold at most (n + 1) / 2 words. NULL without memory.
char **split_command(const char *cmd) {
  size_t length = strlen(cmd);
  size_t slots = (length + 1) / 2 + 1;
  size_t bytes;
  if (__builtin_mul_overflow(slots, sizeof(char *), &bytes) || __builtin_add_overflow(bytes, length + 1, &bytes)) {
    return nullptr;
  }
  auto **argv = static_cast<char **>(malloc(bytes));
  if (argv == nullptr) return nullptr;
  char *words = reinterpret_cast<char *>(argv + slots);
  memcpy(words, cmd, length + 1);
  size_t count = 0;
  char *rest = nullptr;
  for (char *word = strtok_r(words, " ", &rest); word != nullptr; word = strtok_r(nullptr, " ", &rest)) {
    argv[count++] = word;
  }
  argv[count] = nullptr;
  return argv;
}

// The child's exit code, or 128 + the number of the signal that ended it (the
// shell's convention, so a killed child never reads as success). -1 when
// waiting fails for another reason than an interruption.
int wait_for(pid_t child) {
  int wait_status;
  if (zu::retry_on_signal([&] { return waitpid(child, &wait_status, 0); }) < 0) return -1;
  if (WIFSIGNALED(wait_status)) return 128 + WTERMSIG(wait_status);
  return WEXITSTATUS(wait_status);
}

// In the child, before execv: every signal to its default action and none
// blocked, so that a caller that blocks SIGTERM (for a signalfd) or ignores
// SIGPIPE launches programs that SIGTERM stops and that see a broken pipe.
// sigaction and sigprocmask are async-signal-safe; the numbers the C library
// keeps for itself, SIGKILL and SIGSTOP refuse the change and keep theirs.
void reset_signals() {
  struct sigaction default_action = {};
  default_action.sa_handler = SIG_DFL;
  for (int signo = 1; signo < NSIG; ++signo) sigaction(signo, &default_action, nullptr);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
}

// Runs argv[0] with argv in a child process and returns its exit status, or
// -1 when fork fails. Without a program there is nothing to start: the status
// is the one a child that cannot exec gives.
// The child of a possibly threaded parent calls only async-signal-safe
// functions, and _exit, not exit, so that the parent's atexit handlers and
// unflushed stdio buffers do not run a second time in the child.
int run(char *const argv[]) {
  if (argv[0] == nullptr) return kCannotStart;
  pid_t child = fork();
  if (child < 0) return -1;
  if (child == 0) {
    reset_signals();
    execv(argv[0], argv);
    _exit(kCannotStart);
  }
  return wait_for(child);
}

// Body of the non-blocking launcher's worker; owns command and frees it.
int fork_exec_thread(void *arg) {
  auto *command = static_cast<char *>(arg);
  auto id = static_cast<unsigned>(thrd_current());
  ZU_OWN_LOG(1, ZU_LOG_DEBUG, zu::log::kSubtagDebug, 1, "%s(%u): %s", "fork_exec_thread", id, command);
  int exit_status = 0;
  zu_fork_exec(command, &exit_status);
  if (exit_status != 0) {
    ZU_OWN_LOG(1, ZU_LOG_DEBUG, zu::log::kSubtagDebug, 1, "%s(%u): status(%d)", "fork_exec_thread", id, exit_status);
  }
  free(command);
  thrd_detach(thrd_current());
  return 0;
}

}  // namespace

extern "C" {

ZU_API int zu_fork_exec(const char *cmd, int *status) {
  if (cmd == nullptr) return 0;
  char **argv = split_command(cmd);
  if (argv == nullptr) return -1;
  int exit_status = run(argv);
  free(argv);
  if (status != nullptr) *status = exit_status;
  return exit_status == 0 ? 0 : -1;
}

ZU_API int zu_fork_exec_fmt(int *status, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *cmd = zu::format_alloc(fmt, args);
  va_end(args);
  if (cmd == nullptr) return -1;
  int result = zu_fork_exec(cmd, status);
  free(cmd);
  return result;
}

// The formatted text itself goes to the worker, which frees it.
ZU_API int zu_fork_exec_fmt_non_blk(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *cmd = zu::format_alloc(fmt, args);
  va_end(args);
  if (cmd == nullptr) return -1;
  thrd_t worker;
  if (thrd_create(&worker, fork_exec_thread, cmd) != thrd_success) {
    free(cmd);
    return -1;
  }
  return 0;
}

ZU_API int zu_fork_execvp_ext(void *, char *const argv[], int *status) {
  int exit_status = argv == nullptr ? zu::refused(-1) : run(argv);
  if (status != nullptr) *status = exit_status;
  return exit_status;
}

}  // extern "C"
