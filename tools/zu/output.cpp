#include "output.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"

namespace zu::tool {
namespace {

// Ends the process after a failed write; errno tells why it failed. What is
// still buffered cannot be written either, so nothing is flushed.
[[noreturn]] void output_failed() {
  int error = errno;
  if (error == EPIPE) std::_Exit(kExitOk);
  std::fprintf(stderr, "zu: cannot write to standard output: %s\n", std::strerror(error));
  std::_Exit(kExitOutput);
}

void check_out() {
  if (std::ferror(stdout)) output_failed();
}

}  // namespace

void write_out(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
  check_out();
}

void write_line(std::string_view line) {
  write_out(line);
  std::putchar('\n');
  check_out();
}

void print_out(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  check_out();
}

void flush_out() {
  std::fflush(stdout);
  check_out();
}

}  // namespace zu::tool
