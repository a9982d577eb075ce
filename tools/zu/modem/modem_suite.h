// zu modem --suite: each script a test against a fresh daemon, run as a zu
// modem session of its own, several at once; the results as lines, TAP
// (modem_tap.h) or JUnit XML (modem_junit.h).
#pragma once

#include <string>
#include <vector>

namespace zu::tool::modem {

struct SuiteSettings {
  std::vector<std::string> paths;         // scripts, and folders whose *.txt are scripts
  std::vector<std::string> session_args;  // the options each session gets: --device PATH, ...
  std::vector<std::string> daemon;        // the daemon and its arguments
  unsigned jobs = 1;                      // sessions at once
  std::string junit_path;                 // or empty
  bool tap = false;                       // TAP on standard output
};

// How one script's session went.
struct TestResult {
  std::string name;     // the script's file name without ".txt"
  std::string path;
  int status = 0;       // zu modem's exit status
  std::string message;  // the failure: "line 4: expected [...], got [...]"; empty when it passed
  std::string out;      // the session's rows
  std::string err;      // zu modem's and the daemon's standard error
  double seconds = 0;
};

// The scripts that paths name, in order (a folder's sorted by name);
// false with the reason in error when a path is neither.
bool collect_scripts(const std::vector<std::string> &paths, std::vector<std::string> &scripts, std::string &error);

// Runs the suite; zu modem's exit status: 0 when every script passed, 1
// when one did not, 2 when the suite cannot run.
int run_suite(const SuiteSettings &settings);

}  // namespace zu::tool::modem
