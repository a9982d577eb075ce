#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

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
  EXPECT_EQ(zu_fork_execvp_ext(nullptr, nullptr, &status), 2);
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
std::vector<zu::test::LogLine> wait_for_lines(const LogCapture &log, size_t count) {
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (log.lines().size() < count && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(5ms);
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

}  // namespace
