#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "support/emulation.h"
#include "support/interpose/allocations.h"
#include "support/log_capture.h"
#include "zu/util.h"

namespace {

using namespace std::chrono_literals;
using zu::test::LogCapture;
using Words = std::vector<std::string>;

const std::string kHelper = ZU_PROCESS_HELPER;

std::string join(const Words &words) {
  std::string line;
  for (const std::string &word : words) line += (line.empty() ? "" : " ") + word;
  return line;
}

Words read_lines(const std::string &path) {
  Words lines;
  std::ifstream in(path);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A file path for this test's helper output, removed with the fixture.
class Process : public testing::Test {
 protected:
  void TearDown() override { std::remove(out_.c_str()); }
  std::string out_ = testing::TempDir() + "zu_process_argv_" + std::to_string(getpid());
};

TEST_F(Process, EveryWordReachesTheProgram) {
  Words thirty{kHelper, "argv", out_};
  for (int i = 3; i < 30; ++i) thirty.push_back("w" + std::to_string(i));
  Words many{kHelper, "argv", out_};
  for (int i = 3; i < 500; ++i) many.push_back(std::to_string(i));
  struct Case {
    const char *name;
    std::string cmd;
    Words words;
  };
  const Case cases[] = {
      {"single blanks", kHelper + " argv " + out_ + " a b c", {kHelper, "argv", out_, "a", "b", "c"}},
      {"leading, doubled and trailing blanks", "  " + kHelper + "  argv " + out_ + "   a b  c  ",
       {kHelper, "argv", out_, "a", "b", "c"}},
      {"a tab is part of a word", kHelper + " argv " + out_ + " a\tb", {kHelper, "argv", out_, "a\tb"}},
      {"thirty words", join(thirty), thirty},
      {"five hundred words", join(many), many},
  };
  for (const Case &c : cases) {
    std::remove(out_.c_str());
    int status = -7;
    EXPECT_EQ(zu_fork_exec(c.cmd.c_str(), &status), 0) << c.name;
    EXPECT_EQ(status, 0) << c.name;
    EXPECT_EQ(read_lines(out_), c.words) << c.name;
  }
}

// One-character words are the most words a command of its length can
// hold; the program is found relative to the working directory.
TEST_F(Process, CommandOfOneCharacterWords) {
  std::string dir = testing::TempDir() + "zu_process_dir_" + std::to_string(getpid());
  ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
  std::string program = dir + "/t";
  ASSERT_EQ(symlink("/bin/true", program.c_str()), 0);
  char saved[4096];
  ASSERT_NE(getcwd(saved, sizeof saved), nullptr);
  ASSERT_EQ(chdir(dir.c_str()), 0);
  int status = -7;
  int result = zu_fork_exec("t x", &status);
  EXPECT_EQ(chdir(saved), 0);
  std::remove(program.c_str());
  rmdir(dir.c_str());
  EXPECT_EQ(result, 0);
  EXPECT_EQ(status, 0);
}

TEST_F(Process, ExitStatusOfBothBlockingLaunchers) {
  std::string script = out_ + ".sh";
  std::ofstream(script) << "exit 5\n";
  struct Case {
    const char *name;
    Words words;
    int status;
  };
  const Case cases[] = {
      {"success", {"/bin/true"}, 0},
      {"exit code", {kHelper, "exit", "3"}, 3},
      {"shell script", {"/bin/sh", script}, 5},
      {"missing program", {"/nonexistent/program", "x"}, 2},
      {"killed", {kHelper, "kill", "9"}, 128 + 9},
      {"terminated", {kHelper, "kill", "15"}, 128 + 15},
  };
  for (const Case &c : cases) {
    int status = -7;
    EXPECT_EQ(zu_fork_exec(join(c.words).c_str(), &status), c.status == 0 ? 0 : -1) << c.name;
    EXPECT_EQ(status, c.status) << c.name;

    std::vector<char *> argv;
    for (const std::string &word : c.words) argv.push_back(const_cast<char *>(word.c_str()));
    argv.push_back(nullptr);
    status = -7;
    EXPECT_EQ(zu_fork_execvp_ext(nullptr, argv.data(), &status), c.status) << c.name;
    EXPECT_EQ(status, c.status) << c.name;
  }
  std::remove(script.c_str());
}

// A child whose program cannot start ends without flushing the stdio
// buffers it inherited: what the parent has not yet written is written once.
TEST_F(Process, ChildLeavesTheParentsStdioBuffersAlone) {
  FILE *file = fopen(out_.c_str(), "w");
  ASSERT_NE(file, nullptr);
  fputs("once\n", file);
  int status = -7;
  EXPECT_EQ(zu_fork_exec("/nonexistent/program", &status), -1);
  EXPECT_EQ(status, 2);
  fclose(file);
  EXPECT_EQ(read_lines(out_), Words{"once"});
}

std::atomic<int> interruptions{0};
void count_interruption(int) { interruptions.fetch_add(1); }

// A handler without SA_RESTART interrupts the launcher's wait for its child
// again and again; the launcher waits on and returns the child's status.
TEST_F(Process, SignalsDuringTheWaitDoNotEndIt) {
  struct sigaction action = {};
  action.sa_handler = count_interruption;
  struct sigaction saved;
  ASSERT_EQ(sigaction(SIGUSR1, &action, &saved), 0);
  interruptions = 0;
  std::atomic<bool> done{false};
  pthread_t launcher = pthread_self();
  std::thread interrupter([&] {
    while (!done) {
      pthread_kill(launcher, SIGUSR1);
      std::this_thread::sleep_for(2ms);
    }
  });
  int status = -7;
  int result = zu_fork_exec((kHelper + " sleep 200 3").c_str(), &status);
  char *const argv[] = {const_cast<char *>(kHelper.c_str()), const_cast<char *>("sleep"), const_cast<char *>("200"),
                        const_cast<char *>("4"), nullptr};
  int ext_status = -7;
  int ext_result = zu_fork_execvp_ext(nullptr, argv, &ext_status);
  done = true;
  interrupter.join();
  sigaction(SIGUSR1, &saved, nullptr);
  EXPECT_GT(interruptions.load(), 0);
  EXPECT_EQ(result, -1);
  EXPECT_EQ(status, 3);
  EXPECT_EQ(ext_result, 4);
  EXPECT_EQ(ext_status, 4);
}

// Runs body in a child process that may start no further process: its
// user (nobody, when the test runs as root, whom no limit binds) is over
// its process limit. The child already has a child that has ended and
// waits to be reaped, whose status a launcher must never take for its own.
// Returns the child's exit status: 0 when body succeeded, 77 when the
// limit could not be set up.
template <typename Body>
int without_processes(Body body) {
  pid_t pid = fork();
  if (pid == 0) {
    pid_t other = fork();
    if (other == 0) _exit(7);
    if (other < 0) _exit(77);
    bool limited = (getuid() != 0 || setuid(65534) == 0);
    rlimit none = {0, 0};
    if (!limited || setrlimit(RLIMIT_NPROC, &none) != 0 || fork() >= 0) _exit(77);
    _exit(body() ? 0 : 1);
  }
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Without a process to start, the launchers report -1 for both result and
// status.
TEST_F(Process, ForkFailing) {
  std::string cmd = kHelper + " exit 0";
  int exit_status = without_processes([&] {
    int status = -7;
    int fmt_status = -7;
    int ext_status = -7;
    char *const argv[] = {const_cast<char *>(kHelper.c_str()), const_cast<char *>("exit"), const_cast<char *>("0"),
                          nullptr};
    int result = zu_fork_exec(cmd.c_str(), &status);
    int fmt_result = zu_fork_exec_fmt(&fmt_status, "%s", cmd.c_str());
    int ext_result = zu_fork_execvp_ext(nullptr, argv, &ext_status);
    bool reported =
        result == -1 && status == -1 && fmt_result == -1 && fmt_status == -1 && ext_result == -1 && ext_status == -1;
    if (!reported) {
      fprintf(stderr, "zu_fork_exec %d/%d, zu_fork_exec_fmt %d/%d, zu_fork_execvp_ext %d/%d\n", result, status,
              fmt_result, fmt_status, ext_result, ext_status);
    }
    return reported;
  });
  if (exit_status == 77) GTEST_SKIP() << "no process limit can be set up here";
  EXPECT_EQ(exit_status, 0);
}

TEST_F(Process, NullAndEmptyArguments) {
  int status = -7;
  EXPECT_EQ(zu_fork_exec(nullptr, &status), 0);
  EXPECT_EQ(status, -7);
  EXPECT_EQ(zu_fork_exec("   ", &status), -1);  // no program to start
  EXPECT_EQ(status, 2);
  EXPECT_EQ(zu_fork_exec((kHelper + " exit 3").c_str(), nullptr), -1);
  char *const argv[] = {const_cast<char *>(kHelper.c_str()), const_cast<char *>("exit"), const_cast<char *>("4"),
                        nullptr};
  EXPECT_EQ(zu_fork_execvp_ext(nullptr, argv, nullptr), 4);
  char *const no_program[] = {nullptr};
  EXPECT_EQ(zu_fork_execvp_ext(nullptr, no_program, &status), 2);
  EXPECT_EQ(zu_fork_execvp_ext(nullptr, nullptr, &status), -1);  // refused, as for a failed fork
  EXPECT_EQ(status, -1);
}

TEST_F(Process, NoMemoryForTheWordsRunsNothing) {
  std::string cmd = kHelper + " argv " + out_;
  int status = -7;
  int result;
  {
    zu::test::FailingAllocations no_memory(1, zu::test::FailMode::kFromNthOn);
    result = zu_fork_exec(cmd.c_str(), &status);
  }
  EXPECT_EQ(result, -1);
  EXPECT_EQ(status, -7);
  EXPECT_TRUE(read_lines(out_).empty());
}

TEST_F(Process, FormattedCommand) {
  int status = -7;
  EXPECT_EQ(zu_fork_exec_fmt(&status, "%s exit %d", kHelper.c_str(), 4), -1);
  EXPECT_EQ(status, 4);
  EXPECT_EQ(zu_fork_exec_fmt(&status, "%s", "/bin/true"), 0);
  EXPECT_EQ(status, 0);

  // A wide character the C locale cannot convert: formatting fails, nothing runs.
  status = -7;
  EXPECT_EQ(zu_fork_exec_fmt(&status, "/bin/true %ls", L"\u00e9"), -1);
  EXPECT_EQ(status, -7);
  EXPECT_EQ(zu_fork_exec_fmt_non_blk("/bin/true %ls", L"\u00e9"), -1);
}

TEST_F(Process, CloseOnExecDescriptorsDoNotReachTheChild) {
  int cloexec[2];
  int inherited[2];
  ASSERT_EQ(pipe2(cloexec, O_CLOEXEC), 0);
  ASSERT_EQ(pipe(inherited), 0);
  int status = -7;
  zu_fork_exec_fmt(&status, "%s fd %d", kHelper.c_str(), cloexec[0]);
  EXPECT_EQ(status, 1);
  zu_fork_exec_fmt(&status, "%s fd %d", kHelper.c_str(), inherited[0]);
  EXPECT_EQ(status, 0);
  for (int fd : {cloexec[0], cloexec[1], inherited[0], inherited[1]}) close(fd);
}

// Polls the captured lines until count of them have arrived (or 10 s passed).
// Waits until log holds count lines, or until 10 s pass with no new line: a
// slow machine (or an emulated one) only slows the lines, a lost one stops them.
std::vector<zu::test::LogLine> wait_for_lines(const LogCapture &log, size_t count) {
  size_t seen = log.lines().size();
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (seen < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    size_t now = log.lines().size();
    if (now > seen) deadline = std::chrono::steady_clock::now() + 10s;
    seen = now;
  }
  return log.lines();
}

TEST_F(Process, NonBlockingLauncherReturnsAtOnceAndLogsTheStatus) {
  LogCapture log;
  std::string cmd = kHelper + " sleep 300 3";
  auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(zu_fork_exec_fmt_non_blk("%s sleep %d %d", kHelper.c_str(), 300, 3), 0);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 250ms);

  auto lines = wait_for_lines(log, 2);
  ASSERT_EQ(lines.size(), 2u);
  unsigned id = 0;
  char rest[256] = "";
  ASSERT_EQ(sscanf(lines[0].text.c_str(), "[DBG] fork_exec_thread(%u): %255[^\n]", &id, rest), 2) << lines[0].text;
  EXPECT_EQ(rest, cmd);
  EXPECT_EQ(lines[1].text, "[DBG] fork_exec_thread(" + std::to_string(id) + "): status(3)");
  for (const auto &line : lines) EXPECT_EQ(line.priority, ZU_LOG_DEBUG);
  EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
}

// Command lines around the 256 bytes of the first formatting pass reach the
// program whole, from both formatted launchers.
TEST_F(Process, FormattedCommandsAroundTheFirstPassArriveWhole) {
  const std::string start = kHelper + " argv " + out_ + " ";
  ASSERT_LT(start.size(), 250u);
  for (size_t length : {255u, 256u, 257u}) {
    SCOPED_TRACE(length);
    std::string last_word(length - start.size(), 'w');
    last_word.back() = 'z';
    std::remove(out_.c_str());
    int status = -7;
    EXPECT_EQ(zu_fork_exec_fmt(&status, "%s%s", start.c_str(), last_word.c_str()), 0);
    EXPECT_EQ(read_lines(out_), (Words{kHelper, "argv", out_, last_word}));

    std::remove(out_.c_str());
    LogCapture log;
    ASSERT_EQ(zu_fork_exec_fmt_non_blk("%s%s", start.c_str(), last_word.c_str()), 0);
    wait_for_lines(log, 1);  // the worker is done with the log slots
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (read_lines(out_).size() < 4 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);
    }
    EXPECT_EQ(read_lines(out_), (Words{kHelper, "argv", out_, last_word}));
  }
}

// The mappings of this process as large as a new thread's stack (the
// stack's guard page may be a mapping of its own, or not).
int thread_stack_mappings() {
  pthread_attr_t attr;
  size_t stack_size = 0;
  pthread_getattr_default_np(&attr);
  pthread_attr_getstacksize(&attr, &stack_size);
  pthread_attr_destroy(&attr);
  int count = 0;
  std::ifstream maps("/proc/self/maps");
  for (std::string line; std::getline(maps, line);) {
    unsigned long begin = 0;
    unsigned long end = 0;
    if (sscanf(line.c_str(), "%lx-%lx", &begin, &end) != 2) continue;
    if (end - begin <= stack_size && end - begin + 65536 > stack_size) ++count;
  }
  return count;
}

// Each worker detaches itself: once the workers have ended, the C library
// releases their stacks (keeping a few for reuse). A joinable thread that
// ended keeps its stack until it is joined: here 200 of them.
TEST_F(Process, NonBlockingLaunchesLeaveNoJoinableThread) {
  constexpr int kLaunches = 200;
  LogCapture log;
  int stacks_before = thread_stack_mappings();
  for (int i = 0; i < kLaunches; ++i) ASSERT_EQ(zu_fork_exec_fmt_non_blk("%s exit 1", kHelper.c_str()), 0);
  // Each worker logs its command, then the status 1 just before it ends.
  // Under an emulator a child forked by a threaded program now and then
  // ends without running the program (seen: one in 200 under qemu-arm), and
  // its worker then has no status to log; the command lines are all there.
  size_t commands = 0, statuses = 0;
  for (const zu::test::LogLine &line : wait_for_lines(log, 2 * kLaunches))
    ++(line.text.ends_with("): status(1)") ? statuses : commands);
  EXPECT_EQ(commands, static_cast<size_t>(kLaunches));
  if (!zu::test::emulated()) {
    EXPECT_EQ(statuses, static_cast<size_t>(kLaunches));
  }
  auto deadline = std::chrono::steady_clock::now() + 10s;
  int stacks = thread_stack_mappings();
  for (; stacks - stacks_before >= kLaunches / 4 && std::chrono::steady_clock::now() < deadline;
       stacks = thread_stack_mappings()) {
    std::this_thread::sleep_for(5ms);
  }
  EXPECT_LT(stacks - stacks_before, kLaunches / 4);
}

// Each allocation of the caller fails in turn: the launcher reports -1 and
// starts nothing (and leaks nothing) until it has all it needs.
TEST_F(Process, NonBlockingLauncherLogsNoStatusOnSuccess) {
  LogCapture log;
  int allowed = 0;
  for (;; ++allowed) {
    int result;
    {
      zu::test::FailingAllocations limited(allowed + 1, zu::test::FailMode::kFromNthOn);
      result = zu_fork_exec_fmt_non_blk("%s argv %s", kHelper.c_str(), out_.c_str());
    }
    if (result == 0) break;
    ASSERT_EQ(result, -1);
    ASSERT_LT(allowed, 100);
  }
  EXPECT_GE(allowed, 2);  // the command text and the worker's start record
  auto lines = wait_for_lines(log, 1);
  ASSERT_EQ(lines.size(), 1u);
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (read_lines(out_).size() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(5ms);
  EXPECT_EQ(read_lines(out_), (Words{kHelper, "argv", out_}));
  std::this_thread::sleep_for(200ms);  // time for a status line, were there one
  EXPECT_EQ(log.lines().size(), 1u);
}


// A daemon's signal set-up, for the length of a test: SIGTERM, SIGINT and a
// real-time signal blocked on the calling thread (as for a signalfd), SIGPIPE,
// SIGHUP and another real-time signal ignored by the process.
class DaemonSignals {
 public:
  DaemonSignals() {
    sigset_t blocked;
    sigemptyset(&blocked);
    sigaddset(&blocked, SIGTERM);
    sigaddset(&blocked, SIGINT);
    sigaddset(&blocked, SIGRTMIN + 2);
    pthread_sigmask(SIG_BLOCK, &blocked, &saved_mask_);
    struct sigaction ignore = {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGPIPE, &ignore, &saved_pipe_);
    sigaction(SIGHUP, &ignore, &saved_hup_);
    sigaction(SIGRTMIN + 1, &ignore, &saved_realtime_);
  }
  ~DaemonSignals() {
    sigaction(SIGRTMIN + 1, &saved_realtime_, nullptr);
    sigaction(SIGHUP, &saved_hup_, nullptr);
    sigaction(SIGPIPE, &saved_pipe_, nullptr);
    pthread_sigmask(SIG_SETMASK, &saved_mask_, nullptr);
  }
  DaemonSignals(const DaemonSignals &) = delete;
  DaemonSignals &operator=(const DaemonSignals &) = delete;

 private:
  sigset_t saved_mask_;
  struct sigaction saved_pipe_;
  struct sigaction saved_hup_;
  struct sigaction saved_realtime_;
};

// What the helper's "signals" mode wrote, once it is all there (or 10 s passed).
// The signals of a SigBlk or SigIgn line of /proc/PID/status, less those
// the C library keeps for itself (32 up to SIGRTMIN): sigaction refuses them
// to callers and to the library alike, and a C library program sets their
// handlers itself, so a child keeps whatever the test's own parent left there.
uint64_t callers_signals(const std::string &line, const std::string &label) {
  if (line.rfind(label, 0) != 0) return ~uint64_t{0};
  uint64_t set = std::stoull(line.substr(label.size()), nullptr, 16);
  for (int signo = 32; signo < SIGRTMIN; ++signo) set &= ~(uint64_t{1} << (signo - 1));
  return set;
}

Words signal_report(const std::string &path) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  Words lines = read_lines(path);
  while ((lines.size() < 3 || lines[2].rfind("pid ", 0) != 0) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
    lines = read_lines(path);
  }
  return lines;
}

TEST_F(Process, ChildrenStartWithNoSignalBlockedOrIgnored) {
  LogCapture log;
  DaemonSignals daemon;
  std::string cmd = kHelper + " signals " + out_ + " 0";
  char *const argv[] = {const_cast<char *>(kHelper.c_str()), const_cast<char *>("signals"),
                        const_cast<char *>(out_.c_str()), const_cast<char *>("0"), nullptr};
  struct Launcher {
    const char *name;
    std::function<void()> launch;
    bool launch_is_non_blocking;
  };
  const Launcher launchers[] = {
      {"zu_fork_exec", [&] { zu_fork_exec(cmd.c_str(), nullptr); }, false},
      {"zu_fork_exec_fmt", [&] { zu_fork_exec_fmt(nullptr, "%s", cmd.c_str()); }, false},
      {"zu_fork_exec_fmt_non_blk", [&] { zu_fork_exec_fmt_non_blk("%s", cmd.c_str()); }, true},
      {"zu_fork_execvp_ext", [&] { zu_fork_execvp_ext(nullptr, argv, nullptr); }, false},
  };
  for (const Launcher &launcher : launchers) {
    std::remove(out_.c_str());
    launcher.launch();
    Words report = signal_report(out_);
    if (launcher.launch_is_non_blocking) wait_for_lines(log, 1);  // the worker is done with the log slots
    ASSERT_EQ(report.size(), 3u) << launcher.name;
    EXPECT_EQ(callers_signals(report[0], "SigBlk:\t"), 0u) << launcher.name << ": " << report[0];
    EXPECT_EQ(callers_signals(report[1], "SigIgn:\t"), 0u) << launcher.name << ": " << report[1];
  }
}

TEST_F(Process, NonBlockingChildOfADaemonEndsOnSigterm) {
  LogCapture log;
  DaemonSignals daemon;
  ASSERT_EQ(zu_fork_exec_fmt_non_blk("%s signals %s 20000", kHelper.c_str(), out_.c_str()), 0);
  Words report = signal_report(out_);
  ASSERT_EQ(report.size(), 3u);
  pid_t child = static_cast<pid_t>(std::stoi(report[2].substr(4)));
  ASSERT_EQ(kill(child, SIGTERM), 0);
  auto lines = wait_for_lines(log, 2);
  if (lines.size() < 2) kill(child, SIGKILL);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_NE(lines[1].text.find("status(" + std::to_string(128 + SIGTERM) + ")"), std::string::npos) << lines[1].text;
}

}  // namespace
