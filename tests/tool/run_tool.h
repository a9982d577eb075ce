// Runs the zu tool, or another program, as a child process.
#pragma once

#include <string>
#include <vector>

namespace zu::test {

struct ToolRun {
  int status;  // the exit status, or -1 when the program did not exit normally
  std::string out;
  std::string err;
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

// Runs program, found on PATH, with args; its standard output is captured.
ToolRun run_program(const std::string &program, const std::vector<std::string> &args);

// The lines of text, without their line ends.
std::vector<std::string> lines_of(const std::string &text);

}  // namespace zu::test
