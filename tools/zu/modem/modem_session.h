// A zu modem session: the daemon runs against the script (or against lines
// typed on standard input) until the script ends, then it is ended.
#pragma once

#include <string>
#include <vector>

#include "modem_launch.h"
#include "modem_script.h"

namespace zu::tool::modem {

// zu modem's exit statuses besides the tool's own 0, 1 and 2 (command.h).
constexpr int kExitDaemonSignal = 3;  // the daemon was ended by a signal zu modem did not send
constexpr int kExitDaemonStatus = 4;  // the daemon exited with a status that no exits step announced

struct SessionSettings {
  std::vector<Step> steps;
  bool interactive = false;  // send the lines of standard input; no steps
  Duration timeout{5000};    // of each expect and exits
  std::string eol;           // the bytes after each line sent
  bool json = false;
  bool wait = false;         // at the end, wait for the daemon to end by itself
  std::string log_path;      // --log: the capture to write, or empty
};

// Runs launch.argv as the daemon through the session and reports how it
// ended on standard error. Returns zu modem's exit status: 0 when every
// step passed, 1 at the first that did not, 2 when the daemon could not be
// started, kExitDaemonSignal or kExitDaemonStatus for a daemon that ended
// as the script did not say.
int run_session(const SessionSettings &settings, Launch launch);

}  // namespace zu::tool::modem
