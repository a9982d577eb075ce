// Runs the zu tool as a child process.
#pragma once

#include <string>
#include <vector>

namespace zu::test {

struct ToolRun {
  int status;  // the exit status, or -1 when the tool did not exit normally
  std::string out;
  std::string err;
};

// Runs zu with args, input on its standard input. With merge_err its
// standard error goes to the same descriptor as its standard output, so
// out holds both in the order written.
ToolRun run_tool(const std::vector<std::string> &args, const std::string &input = "", bool merge_err = false);

// The lines of text, without their line ends.
std::vector<std::string> lines_of(const std::string &text);

}  // namespace zu::test
