// Starting the daemon under zu modem, with the preload library that makes
// its device path the modem channel, and watching it end.
#pragma once

#include <sys/types.h>

#include <csignal>
#include <string>
#include <vector>

namespace zu::tool::modem {

struct Launch {
  std::vector<std::string> argv;  // the daemon and its arguments, found on PATH
  std::string device;             // the path that becomes the channel
  std::string preload;            // find_preload()
  std::string control_address;    // where the preload library reaches zu modem
  bool stdin_from_null;           // standard input stays zu modem's
};

// The preload library zu-modem-preload.so: next to this tool in its build
// tree, or in the library folder of its installed tree. Empty, with the
// reason in error, when there is none.
std::string find_preload(std::string &error);

class Daemon {
 public:
  Daemon() = default;
  ~Daemon();
  Daemon(const Daemon &) = delete;
  Daemon &operator=(const Daemon &) = delete;

  // Starts the daemon with a clean signal mask and dispositions; from now on
  // SIGCHLD, SIGINT and SIGTERM of zu modem arrive on signal_fd(). false,
  // with the reason in error, when it cannot be started.
  bool start(const Launch &launch, std::string &error);
  int signal_fd() const { return signal_fd_; }
  pid_t pid() const { return pid_; }
  bool running() const { return running_; }

  // Takes the signals waiting on signal_fd(), collecting the daemon's exit;
  // true when zu modem itself was asked to stop (SIGINT, SIGTERM).
  bool take_signals();
  // Sends sig to the daemon while it runs.
  void signal(int sig) const;
  // How the daemon ended: "exited with status 2", "was ended by signal 15 (Terminated)".
  std::string ending() const;
  // The signal that ended it, or 0 when it exited; its exit status.
  int end_signal() const;
  int exit_status() const;

 private:
  pid_t pid_ = -1;
  bool running_ = false;
  int wait_status_ = 0;
  int signal_fd_ = -1;
  sigset_t saved_mask_{};
};

}  // namespace zu::tool::modem
