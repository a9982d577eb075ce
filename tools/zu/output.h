// Standard output of every command. A write that fails ends the process at
// once: quietly with status 0 when the reader has closed the pipe (zu decode
// big.txt | head), else with a message on standard error and status 2 (a
// full disk, /dev/full). The tool ignores SIGPIPE so that a closed pipe is
// seen as a failed write.
#pragma once

#include <string_view>

namespace zu::tool {

// Writes text as it stands.
void write_out(std::string_view text);
// Writes line and a line feed.
void write_line(std::string_view line);
// Writes as printf does.
__attribute__((format(printf, 1, 2))) void print_out(const char *format, ...);
// Hands what is buffered to the system: before the process ends, and where
// the output must stay in order with the log lines on standard error.
void flush_out();

}  // namespace zu::tool
