// Standard output of every command. A write that fails ends the process at
// once: quietly with status 0 when the reader has closed the pipe (zu decode
// big.txt | head), else with a message on standard error that says why and
// status 2 (a full disk, /dev/full). The tool ignores SIGPIPE so that a
// closed pipe is seen as a failed write.
#pragma once

#include <string_view>

namespace zu::tool {

// Puts stdout on a stream whose every write to descriptor 1 is checked as
// it happens, whichever call flushes it (ours, printf, exit), so that a
// failure is told with its own errno. Called once, before any output; ends
// the process with status 2 when the stream cannot be made.
void open_out();
// From now on, what stdout hands to the system is gathered and written, a
// megabyte at a time, by a thread of its own, so that the caller goes on
// while the kernel copies (zu log writes tens of megabytes); only
// flush_out() writes what is gathered, and waits for it. Not for a
// terminal, nor for output that must follow its input line by line.
void write_behind();
// Writes text as it stands.
void write_out(std::string_view text);
// Writes line and a line feed.
void write_line(std::string_view line);
// Writes as printf does.
__attribute__((format(printf, 1, 2))) void print_out(const char *format, ...);
// Hands what is buffered to the system, and waits until it is written:
// before the process ends, before the tool waits for input, and where the
// output must stay in order with the lines on standard error.
void flush_out();
// As flush_out(), and the thread that writes behind (if any) ends: before
// the process ends, so that none is left running.
void end_out();

}  // namespace zu::tool
