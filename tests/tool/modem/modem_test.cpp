// zu modem, run as a child process with real daemons: the modem example
// (examples/modem_daemon.c) and an echo daemon (modem_echo_daemon.c), both
// on the in-tree libzu and unchanged; the preload library makes the test
// path their channel.
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "run_tool.h"
#include "support/emulation.h"
#include "support/sanitizers.h"

namespace zu::test {
namespace {

using Json = nlohmann::ordered_json;
using Args = std::vector<std::string>;

constexpr char kDevice[] = "/dev/zu_test_modem";

Args example_daemon() { return {ZU_MODEM_EXAMPLE_DAEMON, kDevice}; }
Args echo_daemon() { return {ZU_MODEM_ECHO_DAEMON, kDevice}; }
Args unruly_daemon() { return {ZU_MODEM_UNRULY_DAEMON, kDevice}; }

// The arguments of zu modem with options, then -- and the daemon.
Args modem_args(const Args &options, const Args &daemon) {
  Args args{"modem", "--device", kDevice};
  args.insert(args.end(), options.begin(), options.end());
  args.push_back("--");
  args.insert(args.end(), daemon.begin(), daemon.end());
  return args;
}

// A script in a temporary file, removed again when the object goes.
class ScriptFile {
 public:
  explicit ScriptFile(const std::string &text) {
    path_ = (std::filesystem::temp_directory_path() / ("zu_modem_test_" + std::to_string(getpid()) + "_" +
                                                       std::to_string(counter_++) + ".txt"))
                .string();
    std::ofstream(path_, std::ios::binary) << text;
  }
  ~ScriptFile() { std::filesystem::remove(path_); }
  const std::string &path() const { return path_; }

 private:
  static inline int counter_ = 0;
  std::string path_;
};

// zu modem as a child whose standard input and output, with its standard
// error, are pipes of the test: a session read as it goes.
class LiveModem {
 public:
  // How long a line awaited or the end of the session may take.
  static constexpr std::chrono::seconds kPatience{60};

  LiveModem(const Args &options, const Args &daemon) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0) return;
    if (pipe2(out, O_CLOEXEC) != 0) {
      close(in[0]);
      close(in[1]);
      return;
    }
    pid_ = start_tool(modem_args(options, daemon), in[0], out[1], true);
    close(in[0]);
    close(out[1]);
    in_ = in[1];
    out_ = out[0];
  }
  ~LiveModem() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) close(in_);
    if (out_ >= 0) close(out_);
  }
  LiveModem(const LiveModem &) = delete;
  LiveModem &operator=(const LiveModem &) = delete;

  void type(const std::string &text) {
    ASSERT_EQ(write(in_, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  }

  // Reads the output up to a line that holds text, within kPatience, each
  // line read going to seen; whether it came.
  bool read_until(const std::string &text, const std::function<void(const std::string &)> &seen) {
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string line;
    while (next_line(line, deadline)) {
      seen(line);
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  struct Ending {
    bool by_itself;  // false: it did not end within kPatience and was stopped
    int status;      // -1 when it did not exit
    long peak_kib;   // its peak resident memory (ru_maxrss)
    std::string rest;  // the output not read before
  };

  // Ends the input and reads the output to its end; a session that goes on
  // past kPatience gets SIGTERM, which ends it and its daemon.
  Ending finish() {
    close(in_);
    in_ = -1;
    Ending ending{true, -1, 0, ""};
    auto deadline = std::chrono::steady_clock::now() + kPatience;
    std::string line;
    for (;;) {
      while (next_line(line, deadline)) ending.rest += line + "\n";
      if (!ending.by_itself || out_ < 0) break;
      ending.by_itself = false;
      kill(pid_, SIGTERM);
      deadline = std::chrono::steady_clock::now() + kPatience;
    }
    int status = 0;
    rusage usage{};
    wait4(pid_, &status, 0, &usage);
    pid_ = -1;
    ending.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    ending.peak_kib = usage.ru_maxrss;
    return ending;
  }

 private:
  // The next line of the output, without its LF; false at its end (out_
  // then closed) or at deadline.
  bool next_line(std::string &line, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
      if (size_t end = pending_.find('\n'); end != std::string::npos) {
        line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return true;
      }
      if (out_ < 0) return false;
      auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return false;
      pollfd ready{out_, POLLIN, 0};
      if (poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
      char block[65536];
      ssize_t n = read(out_, block, sizeof block);
      if (n > 0) {
        pending_.append(block, static_cast<size_t>(n));
        continue;
      }
      close(out_);
      out_ = -1;
      if (pending_.empty()) return false;
      pending_ += '\n';
    }
  }

  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string pending_;  // output read, not yet a whole line
};

// zu modem run to its end, with options, then -- and the daemon.
ToolRun run_modem(const Args &options, const Args &daemon) { return run_tool(modem_args(options, daemon)); }

ToolRun run_script(const std::string &script, const Args &daemon, Args options = {}) {
  ScriptFile file(script);
  options.insert(options.begin(), {"--script", file.path()});
  return run_modem(options, daemon);
}

// The rows of the session without their time: "in   CMD_WIFIEN  ...".
std::vector<std::string> rows_of(const ToolRun &run) {
  std::vector<std::string> rows;
  for (const std::string &row : lines_of(run.out)) rows.push_back(row.size() > 20 ? row.substr(20) : row);
  return rows;
}

// The rows that carry a line: direction, type name and line, blanks squeezed.
std::vector<std::string> line_rows(const ToolRun &run) {
  std::vector<std::string> lines;
  for (const std::string &row : rows_of(run)) {
    if (row.starts_with("--") || row.starts_with("log")) continue;
    std::string squeezed;
    for (char c : row) {
      if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
    }
    lines.push_back(squeezed);
  }
  return lines;
}

size_t count_rows(const ToolRun &run, const std::string &text) {
  size_t count = 0;
  for (const std::string &row : rows_of(run)) count += row.find(text) != std::string::npos;
  return count;
}

TEST(ToolModem, RunsTheTypicalExchangeAndEndsTheDaemon) {
  ToolRun run = run_modem({"--script", ZU_MODEM_SCRIPTS "/exchange.txt"}, example_daemon());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(line_rows(run), (std::vector<std::string>{
                                "in CMD_WIFIEN zuwifien=1,1,0",
                                "out RSP_WIFIEN zuwifien:1,0",
                                R"(in CMD_ATTACH zuattach=1,"ims",3,"epdg.example.net",0,1,0,0)",
                                R"(out RSP_ATTACH zuattach:1,"ims",3,0)",
                                R"(in CMD_DETACH zudetach=1,"ims",3,0)",
                                R"(out RSP_DETACH zudetach:1,"ims",3,0)",
                            }))
      << run.out;
  EXPECT_EQ(count_rows(run, "--   the daemon opened the channel"), 1u) << run.out;
  EXPECT_EQ(count_rows(run, "--   modem state query: 2, ready"), 1u) << run.out;
  // The daemon logs through the real libzu onto standard error, as ever.
  EXPECT_NE(run.err.find("zu_mdlk_open: status:MD ready"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(") was ended by signal 15 (Terminated)\n"), std::string::npos) << run.err;
}

TEST(ToolModem, WritesJsonLinesWithTheMembersOfZuLog) {
  ToolRun log = run_tool({"log", "--json", ZU_SAMPLE_LOG});
  Json logged = Json::parse(lines_of(log.out).at(0));
  ScriptFile script("send zuwifien=1,1,0\nexpect zuwifien:1,0\n");
  ToolRun run = run_modem({"--json", "--script", script.path()}, example_daemon());
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> lines;
  for (const std::string &line : lines_of(run.out)) {
    if (!Json::parse(line).contains("event")) lines.push_back(line);
  }
  ASSERT_EQ(lines.size(), 2u) << run.out;
  const char *expected_lines[] = {"zuwifien=1,1,0", "zuwifien:1,0"};
  for (size_t i = 0; i < 2; ++i) {
    Json object = Json::parse(lines[i]);
    std::vector<std::string> keys, log_keys;
    for (const auto &[key, value] : object.items()) keys.push_back(key);
    // zu log names the file each object comes from; a transcript has none.
    for (const auto &[key, value] : logged.items()) {
      if (key != "file") log_keys.push_back(key);
    }
    EXPECT_EQ(keys, log_keys) << lines[i];
    EXPECT_EQ(object["direction"], i == 0 ? "in" : "out");
    EXPECT_EQ(object["channel"], "modem");
    EXPECT_EQ(object["line"], expected_lines[i]);
    EXPECT_NE(run.err.find("the daemon (pid " + object["pid"].dump() + ")"), std::string::npos) << run.err;
    // The record as zu decode gives it.
    Json decoded = Json::parse(run_tool({"decode", expected_lines[i]}).out);
    for (const auto &[key, value] : decoded.items()) EXPECT_EQ(object[key], value) << key;
  }
}

struct Mismatch {
  const char *name;
  std::string script;
  Args options;
  std::string message;
};

TEST(ToolModem, StopsAtTheFirstExpectThatFails) {
  const Mismatch cases[] = {
      {"another line", "send zuwifien=1,1,0\n# a comment\nexpect zuwifien:1,1\nexpect zuwifien:1,0\n", {},
       "zu modem: line 3: expected [zuwifien:1,1], got [zuwifien:1,0]\n"},
      {"a prefix that does not match", "send zuwifien=1,1,0\nexpect zuwifien:2*\n", {},
       "zu modem: line 2: expected [zuwifien:2*], got [zuwifien:1,0]\n"},
      // The example daemon answers no line without a keyword.
      {"no line in time", "send zunothing=1\nexpect zuwifien:*\n", {"--timeout", "300ms"},
       "zu modem: line 2: expected [zuwifien:*], nothing within 300ms\n"},
  };
  for (const Mismatch &c : cases) {
    ToolRun run = run_script(c.script, example_daemon(), c.options);
    EXPECT_EQ(run.status, 1) << c.name;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
  }
}

TEST(ToolModem, KillsADaemonThatIgnoresSigtermAfterTheGraceTime) {
  // An ignored signal stays ignored across exec; the answer shows that the
  // daemon runs, so that the shell has set the trap before.
  auto start = std::chrono::steady_clock::now();
  ToolRun run = run_script("send x\nexpect read 1:x\n",
                           {"/bin/sh", "-c", "trap '' TERM; exec \"$0\" \"$1\"", ZU_MODEM_ECHO_DAEMON, kDevice});
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.err.find(") was ended by signal 9 (Killed)\n"), std::string::npos) << run.err;
}

TEST(ToolModem, GivesThePathToTheDaemonItStartedAlone) {
  // The shell forks the daemon: a process of another pid, whose open of the
  // path reaches the file system.
  ToolRun run = run_script("expect zuwifien:*\n",
                           {"/bin/sh", "-c", "\"$0\" \"$1\"; exit 3", ZU_MODEM_EXAMPLE_DAEMON, kDevice});
  EXPECT_EQ(run.status, 4);
  EXPECT_NE(run.err.find("Can't open [/dev/zu_test_modem]"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find("zu modem: at line 1: the daemon exited with status 3, which no exits step announces\n"),
            std::string::npos)
      << run.err;
}

TEST(ToolModem, FailedWritesMakeTheDaemonBackOffAndRetry) {
  ToolRun run = run_script("fail-writes 2 EAGAIN\nsend zuwifien=1,1,0\nexpect zuwifien:1,0\n", example_daemon());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(line_rows(run), (std::vector<std::string>{
                                "in CMD_WIFIEN zuwifien=1,1,0",
                                "out RSP_WIFIEN zuwifien:1,0 (write failed: EAGAIN)",
                                "out RSP_WIFIEN zuwifien:1,0 (write failed: EAGAIN)",
                                "out RSP_WIFIEN zuwifien:1,0",
                            }))
      << run.out;
  EXPECT_NE(run.err.find("zu_mdlk_write sleep 200000(us) and retry"), std::string::npos) << run.err;
}

TEST(ToolModem, FiveFailedWritesEndTheDaemonWithStatusTwo) {
  ToolRun run = run_modem({"--wait", "--script", ZU_MODEM_SCRIPTS "/fail-writes.txt"}, example_daemon());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_rows(run, "(write failed: EIO)"), 5u) << run.out;
  EXPECT_NE(run.err.find("write failed for 5 times! restart daemon"), std::string::npos) << run.err;
  EXPECT_NE(run.err.find(") exited with status 2\n"), std::string::npos) << run.err;
}

TEST(ToolModem, NotReadyMakesTheDaemonsOpenWait) {
  auto start = std::chrono::steady_clock::now();
  ToolRun run = run_modem({"--script", ZU_MODEM_SCRIPTS "/not-ready.txt"}, example_daemon());
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> rows = rows_of(run);
  auto not_ready = std::find(rows.begin(), rows.end(), "--   modem state query: 1, not ready");
  auto ready = std::find(rows.begin(), rows.end(), "--   modem state query: 2, ready");
  auto answer = std::find(rows.begin(), rows.end(), "out  RSP_WIFIEN             zuwifien:1,0");
  EXPECT_TRUE(not_ready < ready && ready < answer) << run.out;
}

TEST(ToolModem, EndsEachLineSentAsAskedAndCutsTheDaemonsWritesIntoLines) {
  struct Eol {
    const char *name;
    const char *read;
  };
  const Eol cases[] = {{"none", "read 10:zuwifien=1"}, {"nul", "read 11:zuwifien=1\\0"}, {"crlf", "read 12:zuwifien=1\\r\\n"}};
  for (const Eol &c : cases) {
    // One write of the daemon holding three lines, the last one not ended.
    std::string script = std::string("send zuwifien=1\nexpect ") + c.read +
                         "\nsend write:one\\0two\\r\\n\\nthree\nexpect one\nexpect two\nexpect three\n";
    ToolRun run = run_script(script, echo_daemon(), {"--eol", c.name});
    EXPECT_EQ(run.status, 0) << c.name << "\n" << run.err << run.out;
  }
}

TEST(ToolModem, CloseEndsTheDaemonsReadsAndAnOpenAfterItGetsANewChannel) {
  // The echo daemon opens the channel again at its end, and ends at the
  // second; with --own-descriptors, before each open it closes every
  // descriptor but the standard three and opens sockets in their place.
  for (const Args &daemon : {echo_daemon(), Args{ZU_MODEM_ECHO_DAEMON, "--own-descriptors", kDevice}}) {
    ToolRun run =
        run_script("send one\nexpect read 3:one\nclose\nsend two\nexpect read 3:two\nclose\n", daemon, {"--wait"});
    EXPECT_EQ(run.status, 0) << daemon[1] << "\n" << run.err;
    EXPECT_EQ(count_rows(run, "--   the daemon opened the channel"), 2u) << run.out;
    EXPECT_EQ(count_rows(run, "--   the modem closed the channel"), 2u) << run.out;
    EXPECT_NE(run.err.find(") exited with status 0\n"), std::string::npos) << run.err;
  }
}

TEST(ToolModem, AWriteOfNoBytesDoesNotEndTheChannel) {
  ToolRun run = run_script("send write:\nsend x\nexpect read 1:x\n", echo_daemon());
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(count_rows(run, "--   the daemon opened the channel"), 1u) << run.out;
}

TEST(ToolModem, StartsTheDaemonWithNoSignalIgnoredOrBlocked) {
  // zu ignores SIGPIPE, and zu modem blocks the signals it reads from a
  // signalfd: the daemon gets neither.
  ToolRun run = run_script("send signals\nexpect ignored:- blocked:-\n", echo_daemon());
  EXPECT_EQ(run.status, 0) << run.err;
}

TEST(ToolModem, SendsTheLinesTypedOnStandardInput) {
  LiveModem modem({}, example_daemon());
  modem.type("zuwifien=1,1,0\r\n");
  std::string session;
  EXPECT_TRUE(modem.read_until("out  RSP_WIFIEN", [&](const std::string &line) { session += line + "\n"; }));
  LiveModem::Ending ending = modem.finish();  // the end of the input ends the session
  EXPECT_NE(session.find("in   CMD_WIFIEN             zuwifien=1,1,0\n"), std::string::npos) << session;
  EXPECT_NE(session.find("out  RSP_WIFIEN             zuwifien:1,0\n"), std::string::npos) << session;
  EXPECT_TRUE(ending.by_itself);
  EXPECT_EQ(ending.status, 0) << ending.rest;
}

// An interactive session has no expect to keep the daemon's lines for: 80 MB
// of them leave zu modem's memory as it was.
TEST(ToolModem, KeepsNoLineThatNoExpectWillRead) {
  constexpr int kLines = 20000;  // of 4000 bytes
  LiveModem modem({}, echo_daemon());
  modem.type("chatter:" + std::to_string(kLines) + "\n");
  int shown = 0;
  EXPECT_TRUE(modem.read_until("chatter done", [&](const std::string &line) {
    shown += line.find("  chatter ") != std::string::npos;
  }));
  LiveModem::Ending ending = modem.finish();
  EXPECT_EQ(shown, kLines + 1);
  EXPECT_TRUE(ending.by_itself);
  EXPECT_EQ(ending.status, 0) << ending.rest;
  // ru_maxrss counts the test program's own memory until the exec; under
  // an emulator it is the emulator's, and a sanitizer's shadow memory makes
  // any child large.
#ifndef ZU_SANITIZED
  if (!address_limit_ignored()) {
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    EXPECT_LT(ending.peak_kib, own.ru_maxrss + (32 << 10)) << "KB";
  }
#endif
}

TEST(ToolModem, WithWaitAFailedExpectStillEndsTheDaemon) {
  ScriptFile script("send x\nexpect read 1:y\n");
  LiveModem modem({"--wait", "--script", script.path()}, echo_daemon());
  LiveModem::Ending ending = modem.finish();
  EXPECT_TRUE(ending.by_itself) << "the session went on after the failed expect";
  EXPECT_EQ(ending.status, 1);
  EXPECT_NE(ending.rest.find("zu modem: line 2: expected [read 1:y], got [read 1:x]\n"), std::string::npos)
      << ending.rest;
  EXPECT_NE(ending.rest.find(") was ended by signal 15 (Terminated)\n"), std::string::npos) << ending.rest;
}

TEST(ToolModem, RefusesAWrongCommandLineOrScript) {
  struct Usage {
    Args args;
    std::string message;
  };
  const Usage command_lines[] = {
      {{"modem", "--", "true"}, "zu modem: --device PATH is needed\n"},
      {{"modem", "--device", kDevice}, "zu modem: the daemon to run is missing"},
      {{"modem", "--device", kDevice, "--eol", "lf", "--", "true"}, "zu modem: --eol takes none, nul or crlf\n"},
      {{"modem", "--device", kDevice, "--timeout", "5", "--", "true"}, "zu modem: --timeout takes a duration"},
      {{"modem", "--suite", "--device", kDevice, "--", "true"}, "zu modem: --suite needs scripts or folders"},
      {{"modem", "--suite", "--device", kDevice, "/nonexistent", "--", "true"},
       "zu modem: /nonexistent: no script or folder of scripts there\n"},
      {{"modem", "--tap", "--device", kDevice, "--", "true"}, "zu modem: --tap goes with --suite\n"},
      {{"modem", "--script-from", "/nonexistent"}, "zu modem: /nonexistent: No such file or directory\n"},
  };
  for (const Usage &c : command_lines) {
    ToolRun run = run_tool(c.args);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
  struct BadScript {
    std::string script;
    Args daemon;
    std::string message;
  };
  const BadScript scripts[] = {
      {"send x\nsned y\n", {"true"}, ": line 2: unknown step 'sned'\n"},
      {"wait 2 s\n", {"true"}, ": line 1: wait needs a duration such as 200ms or 2s, not '2 s'\n"},
      {"fail-writes 5 EWHAT\n", {"true"}, ": line 1: fail-writes takes a count and an error name such as EIO\n"},
      {"expect\n", {"true"}, ": line 1: expect needs a line\n"},
      {"expect x within 2sec\n", {"true"}, ": line 1: within needs a duration such as 200ms or 2s, not '2sec'\n"},
      {"send {nope}\n", {"true"}, ": line 1: {nope} is captured by no pattern before it\n"},
      {"on x\n", {"true"}, ": line 1: on needs a pattern, then reply and a line"},
      {"every 0s send x\n", {"true"}, ": line 1: every needs a duration above 0\n"},
      {"after 1s x\n", {"true"}, ": line 1: after needs a duration, then send and a line"},
      {"split 1 x\n", {"true"}, ": line 1: split needs a count of reads, 2 or more, and a line\n"},
      {"garbage \\q\n", {"true"}, ": line 1: garbage takes the escapes"},
      {"exits 256\n", {"true"}, ": line 1: exits needs a status from 0 to 255\n"},
      {"close\n", {"/nonexistent/daemon"}, "zu modem: /nonexistent/daemon: No such file or directory\n"},
  };
  for (const BadScript &c : scripts) {
    ToolRun run = run_script(c.script, c.daemon);
    EXPECT_EQ(run.status, 2) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

// Every step, rule and fault against real daemons: the script, the daemon,
// zu modem's options, and the exit status and message it must end with
// (the message on standard error; empty: any, for a pass).
struct ScriptCase {
  const char *name;
  std::string script;
  Args daemon;
  Args options;
  int status;
  std::string message;
};

TEST(ToolModem, EndsEachScriptWithItsStatusAndMessage) {
  // The unruly daemon writes "hello" first, answers "x" with "got:x" and
  // takes the commands both:, ask:, late:, crash: and exit:.
  const ScriptCase cases[] = {
      // Exit statuses: a crash or an unannounced status fails the session,
      // during the script or after it, with --wait.
      {"a crash after the last expect", "expect hello\nsend x\nexpect got:x\nsend crash:100\nwait 3s\n",
       unruly_daemon(), {}, 3, "zu modem: at line 5: the daemon was ended by signal 6 (Aborted)\n"},
      {"a crash after the script, with --wait", "expect hello\nsend crash:100\n", unruly_daemon(), {"--wait"}, 3,
       "zu modem: after the last step: the daemon was ended by signal 6 (Aborted)\n"},
      {"a status no exits announces", "expect hello\nsend exit:7\nwait 3s\n", unruly_daemon(), {}, 4,
       "zu modem: at line 3: the daemon exited with status 7, which no exits step announces\n"},
      {"exits announces it", "expect hello\nsend exit:7\nexits 7\n", unruly_daemon(), {}, 0, ""},
      {"exits finds another status", "send exit:7\nexits 3\n", unruly_daemon(), {}, 4,
       "zu modem: line 2: expected the daemon to exit with status 3, it exited with status 7\n"},
      {"exits finds a crash", "send crash:0\nexits 0\n", unruly_daemon(), {}, 3,
       "zu modem: line 2: expected the daemon to exit with status 0, it was ended by signal 6 (Aborted)\n"},
      {"exits waits no longer than --timeout", "exits 0\n", unruly_daemon(), {"--timeout", "300ms"}, 1,
       "zu modem: line 1: expected the daemon to exit with status 0, it still runs after 300ms\n"},
      {"a status 0 needs no announcing", "send one\nexpect read 3:one\nclose\nclose\nwait 3s\n", echo_daemon(), {}, 0,
       ""},
      // Rules and variables.
      {"an answer out of order goes to a rule", "expect hello\non second reply ack\nsend both:first;second\n"
       "expect first\nexpect got:ack\n", unruly_daemon(), {}, 0, ""},
      {"without the rule the expect takes it", "expect hello\nsend both:first;second\nexpect first\n",
       unruly_daemon(), {}, 1, "zu modem: line 3: expected [first], got [second]\n"},
      {"an expect comes before a rule", "on got:* reply nothing\nexpect hello\nsend x\nexpect got:x\nstrict\n"
       "wait 300ms\n", unruly_daemon(), {}, 0, ""},
      {"the first rule that matches answers", "expect hello\non q* reply one\non q=* reply two\nsend ask:q=1\n"
       "expect got:one\n", unruly_daemon(), {}, 0, ""},
      {"a rule's capture goes into its reply", "on zuq={n} reply zua={n},ok\nexpect hello\nsend ask:zuq=42\n"
       "expect got:zua=42,ok\n", unruly_daemon(), {}, 0, ""},
      {"an expect's capture goes into a later send", "expect h{rest}\nsend say {rest}\nexpect got:say ello\n",
       unruly_daemon(), {}, 0, ""},
      {"a reply after a delay", "expect hello\non ping reply pong after 300ms\nsend ask:ping\nexpect got:pong\n",
       unruly_daemon(), {}, 0, ""},
      {"every sends again and again", "every 100ms send tick\nexpect hello\nexpect got:tick\nexpect got:tick\n",
       unruly_daemon(), {}, 0, ""},
      {"after sends once", "after 200ms send late\nexpect hello\nexpect got:late\n", unruly_daemon(), {}, 0, ""},
      {"a variable nothing captured yet", "on never={v} reply x\nsend {v}\n", unruly_daemon(), {}, 1,
       "zu modem: line 2: {v} has no value yet: nothing has matched the pattern that captures it\n"},
      {"** and {{ are the characters", "send a*b{{c}\nexpect read 6:a**b{{c}\n", echo_daemon(), {}, 0, ""},
      {"lines no expect takes are let go", "expect hello\nsend both:a;b\nwait 300ms\n", unruly_daemon(), {}, 0, ""},
      {"strict fails on them", "strict\nexpect hello\nsend both:a;b\nwait 3s\n", unruly_daemon(), {}, 1,
       "zu modem: line 1: strict: [b] is not expected and no rule answers it\n"},
      // Timing: an answer far inside the limit, and one far beyond it.
      {"an answer within the limit", "expect hello\nsend late:0:now\nexpect now within 3s\n", unruly_daemon(), {}, 0,
       ""},
      {"an answer too late", "expect hello\nsend late:2000:slow\nexpect slow within 300ms\n", unruly_daemon(), {}, 1,
       "zu modem: line 3: expected [slow] within 300ms, nothing within 300ms\n"},
      // Faults.
      {"split sends a line in reads", "split 3 abcdef\nexpect read 2:ab\nexpect read 2:cd\nexpect read 2:ef\n",
       echo_daemon(), {}, 0, ""},
      {"garbage sends any bytes", "garbage a\\0b\\xff\nexpect read 4:a\\0b*\n", echo_daemon(), {}, 0, ""},
      {"reset closes the channel and the modem is not ready a while",
       "send one\nexpect read 3:one\nreset 1s\nsend two\nexpect read 3:two\n", echo_daemon(), {}, 0, ""},
  };
  for (const ScriptCase &c : cases) {
    ToolRun run = run_script(c.script, c.daemon, c.options);
    EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.err;
    if (!c.message.empty()) {
      EXPECT_NE(run.err.find(c.message), std::string::npos) << c.name << "\n" << run.err;
    }
  }
}

// The JSON objects of a run.
std::vector<Json> objects_of(const ToolRun &run) {
  std::vector<Json> objects;
  for (const std::string &line : lines_of(run.out)) objects.push_back(Json::parse(line));
  return objects;
}

// "12-25 09:26:53.015" as milliseconds of the day: times of one run.
long long milliseconds_of(const Json &time) {
  std::string text = time.get<std::string>();
  return ((std::stoll(text.substr(6, 2)) * 60 + std::stoll(text.substr(9, 2))) * 60 + std::stoll(text.substr(12, 2))) *
             1000 +
         std::stoll(text.substr(15, 3));
}

TEST(ToolModem, JsonHasEveryRowAndTheTimeTheDaemonReadTheLine) {
  // The line is sent at once, and read once the modem is ready.
  ToolRun run = run_script("not-ready 1s\nsend x\non hel* reply y\nexpect got:x\nexpect got:y\nfail-writes 1\n"
                           "split 2 zz\nwait 300ms\n",
                           unruly_daemon(), {"--json"});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> events;
  std::optional<long long> not_ready, read;
  for (const Json &object : objects_of(run)) {
    ASSERT_TRUE(object["time"].is_string() && object["time"].get<std::string>().size() == 18) << object;
    if (object.contains("event")) events.push_back(object["event"]);
    if (object.value("event", "") == "fault" && !not_ready) not_ready = milliseconds_of(object["time"]);
    if (object.value("line", Json()) == "x" && object["direction"] == "in") {
      read = milliseconds_of(object["time"]);
      EXPECT_TRUE(object["tid"].is_number()) << object;
    }
  }
  for (const char *kind : {"open", "query", "fault", "rule", "log", "close", "end"}) {
    EXPECT_NE(std::find(events.begin(), events.end(), kind), events.end()) << kind << "\n" << run.out;
  }
  ASSERT_TRUE(not_ready && read) << run.out;
  EXPECT_GE(*read - *not_ready, 900) << run.out;
}

TEST(ToolModem, ShowsTheDaemonsLogInOrderAndKeepsItsOwnLogger) {
  ToolRun run = run_script("expect hello\nsend x\nexpect got:x\n",
                           {ZU_MODEM_UNRULY_DAEMON, "--own-logger", kDevice});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<std::string> rows = rows_of(run);
  auto in = std::find_if(rows.begin(), rows.end(), [](const std::string &row) { return row.ends_with(" x"); });
  auto logged = std::find(rows.begin(), rows.end(), "log  I [duri_va]: [ZUA] read [x]");
  auto out = std::find_if(rows.begin(), rows.end(), [](const std::string &row) { return row.ends_with(" got:x"); });
  EXPECT_TRUE(in < logged && logged < out && out != rows.end()) << run.out;
  // The daemon's own logger gets each line after zu modem.
  EXPECT_NE(run.err.find("own logger: [ZUA] read [x]\n"), std::string::npos) << run.err;
}

// A capture read back by zu log pairs each command with its answer, at
// latencies within 5 ms of those of the session's own rows. The daemon logs
// a write after it has made it, and the session's end stops the daemon at
// once: a third exchange makes sure the second answer's line was logged.
TEST(ToolModem, LogCaptureGivesTheSessionsLatencies) {
  ScriptFile capture("");
  ToolRun run = run_script("expect hello\nsend zuwifien=1,1,0\nexpect zuwifien:1,0\nsend zuwifien=1,1,0\n"
                           "expect zuwifien:1,0\nsend zuwifien=1,1,0\nexpect zuwifien:1,0\n",
                           {ZU_MODEM_UNRULY_DAEMON, kDevice, "200"}, {"--json", "--log", capture.path()});
  ASSERT_EQ(run.status, 0) << run.err;
  std::vector<long long> session;
  std::optional<long long> command;
  for (const Json &object : objects_of(run)) {
    if (object.value("name", "") == "CMD_WIFIEN") command = milliseconds_of(object["time"]);
    if (object.value("name", "") == "RSP_WIFIEN" && command) {
      session.push_back(milliseconds_of(object["time"]) - *command);
    }
  }
  ToolRun summary = run_tool({"log", "--summary", capture.path()});
  std::vector<long long> logged;
  for (const std::string &line : lines_of(summary.out)) {
    if (line.find(" modem ") != std::string::npos && line.ends_with(" ms")) {
      std::string field = line.substr(0, line.size() - 3);
      logged.push_back(std::stoll(field.substr(field.find_last_of(' ') + 1)));
    }
  }
  ASSERT_EQ(session.size(), 3u) << run.out;
  ASSERT_GE(logged.size(), 2u) << summary.out;
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_GE(session[i], 150) << run.out;
    EXPECT_LE(std::abs(logged[i] - session[i]), 5) << summary.out << run.out;
  }
  // Both sides of the channel, from the daemon's pid.
  ToolRun json = run_tool({"log", "--json", capture.path()});
  size_t in = 0, out = 0;
  for (const std::string &line : lines_of(json.out)) {
    Json object = Json::parse(line);
    if (object["channel"] != "modem") continue;
    EXPECT_NE(run.err.find("the daemon (pid " + object["pid"].dump() + ")"), std::string::npos) << line;
    (object["direction"] == "in" ? in : out) += 1;
  }
  EXPECT_EQ(in, 3u) << json.out;
  EXPECT_GE(out, 3u) << json.out;  // hello and the answers, the last one's line logged or not yet
}

TEST(ToolModem, ScriptFromACaptureReplaysTheDialogue) {
  ScriptFile capture("");
  ToolRun recorded = run_script("expect hello\nwait 300ms\nsend zuwifien=1,1,0\nexpect zuwifien:1,0\nsend a*{{b}\n"
                                "expect got:a**{{b}\n",
                                unruly_daemon(), {"--log", capture.path()});
  ASSERT_EQ(recorded.status, 0) << recorded.err;
  ToolRun made = run_tool({"modem", "--script-from", capture.path()});
  EXPECT_EQ(made.status, 0) << made.err;
  // The pause of 300 ms is a wait; the gaps of the daemon's own pace, far
  // shorter, are left out here.
  std::vector<std::string> steps;
  for (const std::string &line : lines_of(made.out)) {
    if (line.starts_with("#")) continue;
    if (!line.starts_with("wait ")) steps.push_back(line);
    else if (std::stoll(line.substr(5)) >= 250) steps.push_back("wait");
  }
  EXPECT_EQ(steps, (std::vector<std::string>{"expect hello", "wait", "send zuwifien=1,1,0", "expect zuwifien:1,0",
                                             "send a*{{b}", "expect got:a**{{b}"}))
      << made.out;
  // The script replays against the daemon.
  ToolRun replay = run_script(made.out, unruly_daemon());
  EXPECT_EQ(replay.status, 0) << made.out << replay.err;

  // A release build's capture: the masked line cannot be sent; one that
  // hides nothing can.
  ScriptFile release(
      "03-14 09:26:53.015 24981 24981 I [duri_va]: [ZUA][PS1:1] zu_msg_sensitive_print: [zusimimsi=1,\"***\"](29)\n"
      "03-14 09:26:53.030 24981 24981 I [duri_va]: [ZUA][PS1:1] zu_msg_sensitive_print: "
      "[zuattach=1,\"ims\",3,\"epdg.example.net\",0,1,0,0](45)\n"
      "03-14 09:26:53.031 24981 24981 I [duri_va]: [MDLK] zu_mdlk_write end, ret:21, "
      "buf:[zuattach:1,\"ims\",3,0](21)\n");
  ToolRun masked = run_tool({"modem", "--script-from", release.path()});
  EXPECT_EQ(masked.status, 1);
  EXPECT_NE(masked.out.find("# not recovered: the log masked a line the modem sent: [zusimimsi=1,\"***\"]\n"
                            "wait 15ms\nsend zuattach=1,\"ims\",3,\"epdg.example.net\",0,1,0,0\n"
                            "expect zuattach:1,\"ims\",3,0\n"),
            std::string::npos)
      << masked.out;
  EXPECT_NE(masked.err.find(":1: the log masked a line the modem sent"), std::string::npos) << masked.err;
}

TEST(ToolModem, RunsASuiteInParallelWithJUnitAndTap) {
  std::filesystem::path folder =
      std::filesystem::temp_directory_path() / ("zu_modem_suite_" + std::to_string(getpid()));
  std::filesystem::create_directories(folder);
  std::ofstream(folder / "a-pass.txt") << "expect hello\nsend x\nexpect got:x\n";
  std::ofstream(folder / "b-fail.txt") << "expect hello\nsend x\nexpect got:y\n";
  std::ofstream(folder / "c-crash.txt") << "expect hello\nsend crash:100\nwait 3s\n";
  std::ofstream(folder / "d-bad.txt") << "sned x\n";
  std::ofstream(folder / "notes.md") << "not a script\n";
  std::string junit = (folder / "junit.xml").string();
  Args suite{"modem", "--suite", "-j", "4", "--device", kDevice, "--junit", junit, folder.string(),
             "--", ZU_MODEM_UNRULY_DAEMON, kDevice};
  ToolRun run = run_tool(suite);
  EXPECT_EQ(run.status, 1) << run.err;
  std::vector<std::string> lines = lines_of(run.out);
  ASSERT_EQ(lines.size(), 5u) << run.out;
  EXPECT_TRUE(lines[0].starts_with("ok    a-pass  (")) << run.out;
  EXPECT_EQ(lines[1], "FAIL  b-fail  (exit status 1) line 3: expected [got:y], got [got:x]");
  EXPECT_EQ(lines[2], "FAIL  c-crash  (exit status 3) at line 3: the daemon was ended by signal 6 (Aborted)");
  EXPECT_TRUE(lines[3].starts_with("FAIL  d-bad  (exit status 2) ")) << run.out;
  EXPECT_EQ(lines[4], "1 passed, 3 failed");

  if (access("/usr/bin/xmllint", X_OK) == 0) {
    ToolRun valid = run_program("/usr/bin/xmllint", {"--noout", "--schema", ZU_MODEM_JUNIT_SCHEMA, junit});
    EXPECT_EQ(valid.status, 0) << valid.err;
  } else {
    ADD_FAILURE() << "xmllint is missing: scripts/setup.sh installs libxml2-utils";
  }
  std::ifstream file(junit);
  std::string xml((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  EXPECT_NE(xml.find("<testsuite name=\"zu modem\" tests=\"4\" failures=\"2\" errors=\"1\""), std::string::npos) << xml;
  EXPECT_NE(xml.find("<failure message=\"line 3: expected [got:y], got [got:x]\" type=\"exit status 1\">"),
            std::string::npos)
      << xml;
  // The failure holds the session's rows.
  EXPECT_NE(xml.find("out  -                      got:x\n"), std::string::npos) << xml;

  suite.insert(suite.begin() + 2, "--tap");
  ToolRun tap = run_tool(suite);
  EXPECT_EQ(tap.status, 1);
  EXPECT_TRUE(tap.out.starts_with("TAP version 13\n1..4\nok 1 - a-pass\nnot ok 2 - b-fail\n  ---\n"
                                  "  message: 'line 3: expected [got:y], got [got:x]'\n  status: 1\n"))
      << tap.out;
  std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace zu::test
