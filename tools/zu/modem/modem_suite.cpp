/*
 * Runs a suite of modem scripts, each in a zu modem process of its own, and reports the results.
 * The paths are first expanded to a list of scripts, and each gets a result slot in that order. A
 * single poll loop then starts sessions up to the limit, gathers their output through two pipes
 * each, and collects the exit status once both pipes have ended. Sessions may finish in a
 * different order, but each writes to its slot by index, so the report keeps the order of the
 * scripts.
 */
#include "modem_suite.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "command.h"
#include "modem_junit.h"
#include "modem_tap.h"
#include "standard_output.h"

extern char **environ;

namespace zu::tool::modem {
namespace {

using SteadyClock = std::chrono::steady_clock;

// A session under way: zu modem itself, run on one script.
struct Running {
  size_t index;  // in the results
  pid_t pid;
  int out;  // its standard output, then -1 at its end
  int err;
  SteadyClock::time_point started;
};

std::string self_path() {
  char path[4096];
  // readlink adds no terminating null, so the string is built from the length it returns.
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string("zu");
}

// Starts the session of result's script; false with errno set.
bool start(const SuiteSettings &settings, const std::string &zu, TestResult &result, size_t index,
           std::vector<Running> &running) {
  int out[2], err[2];
  // Close-on-exec keeps these pipes out of sessions started later: a write end held by another
  // session would delay the end of output that marks this one as done. The copies dup2 makes for
  // the child's standard streams stay open.
  if (pipe2(out, O_CLOEXEC) != 0) return false;
  if (pipe2(err, O_CLOEXEC) != 0) {
    close(out[0]);
    close(out[1]);
    return false;
  }
  std::vector<std::string> words{zu, "modem"};
  words.insert(words.end(), settings.session_args.begin(), settings.session_args.end());
  words.insert(words.end(), {"--script", result.path, "--"});
  words.insert(words.end(), settings.daemon.begin(), settings.daemon.end());
  std::vector<char *> argv;
  // argv points into the strings of words, so words must not change from here until the spawn.
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // Sessions run side by side, so none of them reads the suite's own standard input.
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  pid_t pid = -1;
  int spawned = posix_spawn(&pid, zu.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent gives up its write ends, or its reads would never see the end of the output.
  close(out[1]);
  close(err[1]);
  if (spawned != 0) {
    close(out[0]);
    close(err[0]);
    // posix_spawn returns its error instead of setting errno. It is stored after the closes, which
    // could overwrite it, for the caller's strerror.
    errno = spawned;
    return false;
  }
  running.push_back({index, pid, out[0], err[0], SteadyClock::now()});
  return true;
}

// Reads what is there of fd into text; closes it at its end.
void drain(int &fd, std::string &text) {
  char block[65536];
  // One read for each report of poll: the pipes are blocking, and a second read could stall all
  // the sessions. An interrupted read leaves fd open for the next round.
  ssize_t n = read(fd, block, sizeof block);
  if (n > 0) {
    text.append(block, static_cast<size_t>(n));
  } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
    close(fd);
    fd = -1;
  }
}

// The failure as zu modem said it: its first message that is not how the
// daemon ended, without "zu modem: ".
std::string failure_of(const std::string &err) {
  constexpr std::string_view kPrefix = "zu modem: ";
  std::string_view rest = err;
  while (!rest.empty()) {
    size_t end = rest.find('\n');
    std::string_view line = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view{} : rest.substr(end + 1);
    if (line.starts_with(kPrefix) && !line.starts_with("zu modem: the daemon (pid ")) {
      return std::string(line.substr(kPrefix.size()));
    }
  }
  return "";
}

// Runs the sessions, settings.jobs at a time, until all have ended.
void run_all(const SuiteSettings &settings, std::vector<TestResult> &results) {
  std::string zu = self_path();
  std::vector<Running> running;
  size_t next = 0;
  while (next < results.size() || !running.empty()) {
    // jobs of 0 counts as 1; without that no session would ever start and the loop would not end.
    while (next < results.size() && running.size() < std::max(1u, settings.jobs)) {
      TestResult &result = results[next];
      if (!start(settings, zu, result, next, running)) {
        // A session that did not start takes no place in running, so the next script can have it
        // at once. Its result is final here.
        result.status = kExitUsage;
        result.message = std::string("zu modem could not be started: ") + std::strerror(errno);
      }
      ++next;
    }
    // Built anew each round: session i has its output at 2 * i and its errors at 2 * i + 1.
    // running must therefore stay unchanged until both have been drained; finished sessions are
    // erased only after that. A descriptor of -1 is ignored by poll and reports no events.
    std::vector<pollfd> fds;
    for (const Running &session : running) {
      fds.push_back({session.out, POLLIN, 0});
      fds.push_back({session.err, POLLIN, 0});
    }
    // fds is empty when the last starts have all failed, and a poll without descriptors or time
    // limit would not return.
    if (!fds.empty() && poll(fds.data(), fds.size(), -1) < 0 && errno != EINTR) break;
    for (size_t i = 0; i < running.size(); ++i) {
      TestResult &result = results[running[i].index];
      // Any event leads to a read, not just POLLIN: a closed pipe may report only POLLHUP, and the
      // read is what finds the end and sets the descriptor to -1.
      if (fds[2 * i].revents != 0) drain(running[i].out, result.out);
      if (fds[2 * i + 1].revents != 0) drain(running[i].err, result.err);
    }
    // A session whose output has ended is done: its status is collected.
    for (auto session = running.begin(); session != running.end();) {
      if (session->out >= 0 || session->err >= 0) {
        ++session;
        continue;
      }
      TestResult &result = results[session->index];
      int status = 0;
      while (waitpid(session->pid, &status, 0) < 0 && errno == EINTR) {
      }
      // A session ended by a signal has no exit status of its own and counts as failed.
      result.status = WIFEXITED(status) ? WEXITSTATUS(status) : kExitBadInput;
      result.seconds = std::chrono::duration<double>(SteadyClock::now() - session->started).count();
      if (result.status != 0) result.message = failure_of(result.err);
      session = running.erase(session);
    }
  }
}

}  // namespace

bool collect_scripts(const std::vector<std::string> &paths, std::vector<std::string> &scripts, std::string &error) {
  namespace fs = std::filesystem;
  for (const std::string &path : paths) {
    std::error_code failed;
    if (fs::is_directory(path, failed)) {
      std::vector<std::string> found;
      for (const fs::directory_entry &entry : fs::directory_iterator(path, failed)) {
        // Only the folder's own .txt files are taken, not those of folders inside it. A file named
        // directly in paths is taken whatever its extension.
        if (entry.path().extension() == ".txt" && entry.is_regular_file(failed)) found.push_back(entry.path().string());
      }
      // Directory order is unspecified, so each folder is sorted by itself; the order of the given
      // paths is kept.
      std::sort(found.begin(), found.end());
      scripts.insert(scripts.end(), found.begin(), found.end());
    } else if (fs::is_regular_file(path, failed)) {
      scripts.push_back(path);
    } else {
      error = path + ": no script or folder of scripts there";
      return false;
    }
  }
  if (scripts.empty()) error = "the suite has no script";
  return !scripts.empty();
}

int run_suite(const SuiteSettings &settings) {
  std::vector<std::string> scripts;
  std::string error;
  if (!collect_scripts(settings.paths, scripts, error)) {
    std::fprintf(stderr, "zu modem: %s\n", error.c_str());
    return kExitUsage;
  }
  std::vector<TestResult> results;
  for (const std::string &script : scripts) {
    TestResult result;
    result.path = script;
    // The name shown is the file name without folder or extension: "suite/dial.txt" is reported as
    // "dial".
    result.name = std::filesystem::path(script).stem().string();
    results.push_back(std::move(result));
  }
  // This is the time of the whole run, which is less than the sum of the sessions' times when they
  // overlap.
  auto started = SteadyClock::now();
  run_all(settings, results);
  double seconds = std::chrono::duration<double>(SteadyClock::now() - started).count();

  size_t failed = static_cast<size_t>(
      std::count_if(results.begin(), results.end(), [](const TestResult &result) { return result.status != 0; }));
  if (settings.tap) {
    write_tap(stdout, results);
  } else {
    for (const TestResult &result : results) {
      if (result.status == 0) print_out("ok    %s  (%.2f s)\n", result.name.c_str(), result.seconds);
      else print_out("FAIL  %s  (exit status %d) %s\n", result.name.c_str(), result.status, result.message.c_str());
    }
    print_out("%zu passed, %zu failed\n", results.size() - failed, failed);
  }
  flush_out();
  // The results are already printed by now. A report that cannot be written still decides the exit
  // status, even when every script passed.
  if (!settings.junit_path.empty() && !write_junit(settings.junit_path, results, seconds)) {
    std::fprintf(stderr, "zu modem: %s: %s\n", settings.junit_path.c_str(), std::strerror(errno));
    return kExitUsage;
  }
  return failed == 0 ? kExitOk : kExitBadInput;
}

}  // namespace zu::tool::modem
