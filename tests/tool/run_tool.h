// Runs the zu tool, or another program, as a child process.
#pragma once

#include <fcntl.h>
#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace zu::test {

struct ToolRun {
  int status;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
  // The child's peak resident memory (ru_maxrss), which counts the test
  // program's own until the child's exec.
  long peak_kib = 0;
};

// Where a child's standard output goes.
enum class Stdout {
  kCaptured,         // into ToolRun::out
  kCapturedWithErr,  // into out, with standard error in the order written
  kFull,             // /dev/full: every write fails, as on a full disk
  kClosedPipe,       // a pipe whose reader has gone before the child starts
  kFirstLine,        // a pipe read up to its first line and closed, as head -n 1 does
};

// Runs zu with args, input on its standard input.
ToolRun run_tool(const std::vector<std::string> &args, const std::string &input = "",
                 Stdout out = Stdout::kCaptured);

// Input written into a pipe, text after text, each repeated times over: an
// input far larger than memory costs the test nothing.
struct Piece {
  std::string text;
  size_t times = 1;
};

// What a child gets besides its arguments.
struct ToolSetup {
  std::vector<Piece> pieces;  // standard input, through a pipe
  std::string stdin_path;     // else, when not empty, standard input opened from this path
  int stdin_flags = O_RDONLY;
  size_t address_space_kib = 0;  // the child's limit (ulimit -v), 0 for none
};

ToolRun run_tool(const std::vector<std::string> &args, const ToolSetup &setup, Stdout out = Stdout::kCaptured);

// Runs program, found on PATH, with args; its standard output is captured.
ToolRun run_program(const std::string &program, const std::vector<std::string> &args);

// Starts zu with args, its standard input from stdin_fd and its standard
// output, and with stderr_too its standard error, into stdout_fd; the
// child's pid, or -1 when it could not be started. The caller closes its
// ends of the two descriptors and waits for the child.
pid_t start_tool(const std::vector<std::string> &args, int stdin_fd, int stdout_fd, bool stderr_too = false);

// zu run with args on an input that stays open: a pipe that the test writes
// into, with standard output on another pipe or, for kTerminal, on a
// pseudo-terminal. Killed if a test gives up on it.
class LiveRun {
 public:
  enum class Output { kPipe, kTerminal };
  explicit LiveRun(const std::vector<std::string> &args, Output output = Output::kPipe);
  ~LiveRun();
  LiveRun(const LiveRun &) = delete;
  LiveRun &operator=(const LiveRun &) = delete;

  bool started() const { return pid_ > 0; }
  bool write_text(const std::string &text);
  void close_input();
  // The next whole line of its output without its line end (CR LF on a
  // terminal), waiting up to ten seconds for it; empty when none came.
  std::string next_line();
  // What is left of its output and its exit status, once it has ended.
  int wait_for_exit(std::string &rest);

 private:
  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  std::string got_;
};

// The lines of text, without their line ends.
std::vector<std::string> lines_of(const std::string &text);

}  // namespace zu::test
