#include "modem_launch.h"

#include <fcntl.h>
#include <sys/signalfd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "preload/modem_protocol.h"

// Where the build put the preload library, relative to the tool: written by
// tools/zu/CMakeLists.txt. A build without it (Android.bp) has no zu modem.
#if __has_include("zu_modem_preload.h")
#include "zu_modem_preload.h"
#endif

namespace zu::tool::modem {
namespace {

std::string self_folder() {
  char path[PATH_MAX];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) return ".";
  std::string exe(path, static_cast<size_t>(n));
  return exe.substr(0, exe.rfind('/'));
}

// Runs in the child: what the daemon inherits, then the daemon. It starts
// from a clean slate: no signal blocked or ignored.
[[noreturn]] void become_daemon(const Launch &launch, int report_fd) {
  for (int sig = 1; sig < NSIG; ++sig) std::signal(sig, SIG_DFL);
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  if (launch.stdin_from_null) {
    int null = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (null >= 0) dup2(null, STDIN_FILENO);
  }
  std::string preload = launch.preload;
  if (const char *others = getenv("LD_PRELOAD"); others != nullptr && *others != '\0') preload += ":" + std::string(others);
  // A daemon built with ASan wants its runtime first among the libraries;
  // the preload library only passes calls on, so the order does not matter.
  std::string asan = "verify_asan_link_order=0";
  if (const char *options = getenv("ASAN_OPTIONS"); options != nullptr && *options != '\0') asan = std::string(options) + ":" + asan;
  setenv("LD_PRELOAD", preload.c_str(), 1);
  setenv("ASAN_OPTIONS", asan.c_str(), 1);
  setenv(ZU_MODEM_ENV_DEVICE, launch.device.c_str(), 1);
  setenv(ZU_MODEM_ENV_SOCKET, launch.control_address.c_str(), 1);
  setenv(ZU_MODEM_ENV_PID, std::to_string(getpid()).c_str(), 1);
  std::vector<char *> argv;
  for (const std::string &word : launch.argv) argv.push_back(const_cast<char *>(word.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  int error = errno;
  ssize_t ignored = write(report_fd, &error, sizeof error);
  (void)ignored;
  _exit(127);
}

}  // namespace

std::string find_preload(std::string &error) {
#ifdef ZU_MODEM_PRELOAD_BUILT
  std::string folder = self_folder();
  for (const char *relative : {ZU_MODEM_PRELOAD_INSTALLED, ZU_MODEM_PRELOAD_BUILT}) {
    std::string path = folder + "/" + relative;
    if (access(path.c_str(), R_OK) == 0) return path;
  }
  error = "the preload library is missing: " + folder + "/" + ZU_MODEM_PRELOAD_INSTALLED;
#else
  error = "this build has no preload library";
#endif
  return {};
}

Daemon::~Daemon() {
  if (running_) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (signal_fd_ >= 0) {
    close(signal_fd_);
    sigprocmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
}

bool Daemon::start(const Launch &launch, std::string &error) {
  sigset_t mask;
  sigemptyset(&mask);
  for (int sig : {SIGCHLD, SIGINT, SIGTERM}) sigaddset(&mask, sig);
  sigprocmask(SIG_BLOCK, &mask, &saved_mask_);
  signal_fd_ = signalfd(-1, &mask, SFD_CLOEXEC | SFD_NONBLOCK);
  int report[2];
  if (signal_fd_ < 0 || pipe2(report, O_CLOEXEC) != 0) {
    error = std::strerror(errno);
    return false;
  }
  pid_ = fork();
  if (pid_ == 0) become_daemon(launch, report[1]);
  close(report[1]);
  if (pid_ < 0) {
    error = std::strerror(errno);
    close(report[0]);
    return false;
  }
  running_ = true;
  int exec_error = 0;
  ssize_t n;
  do {
    n = read(report[0], &exec_error, sizeof exec_error);
  } while (n < 0 && errno == EINTR);
  close(report[0]);
  if (n == sizeof exec_error) {
    waitpid(pid_, nullptr, 0);
    running_ = false;
    error = launch.argv[0] + ": " + std::strerror(exec_error);
    return false;
  }
  return true;
}

bool Daemon::take_signals() {
  bool stop_asked = false;
  signalfd_siginfo info;
  while (read(signal_fd_, &info, sizeof info) == sizeof info) {
    if (info.ssi_signo == SIGINT || info.ssi_signo == SIGTERM) stop_asked = true;
  }
  if (running_ && waitpid(pid_, &wait_status_, WNOHANG) == pid_) running_ = false;
  return stop_asked;
}

void Daemon::signal(int sig) const {
  if (running_) kill(pid_, sig);
}

std::string Daemon::ending() const {
  if (WIFEXITED(wait_status_)) return "exited with status " + std::to_string(WEXITSTATUS(wait_status_));
  int sig = WTERMSIG(wait_status_);
  return "was ended by signal " + std::to_string(sig) + " (" + strsignal(sig) + ")";
}

int Daemon::end_signal() const { return WIFSIGNALED(wait_status_) ? WTERMSIG(wait_status_) : 0; }

int Daemon::exit_status() const { return WIFEXITED(wait_status_) ? WEXITSTATUS(wait_status_) : -1; }

}  // namespace zu::tool::modem
