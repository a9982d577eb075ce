#include "standard_output.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "command.h"

namespace zu::tool {
namespace {

// Ends the process after a write failed with error. What is still buffered
// cannot be written either, so nothing is flushed.
[[noreturn]] void output_failed(int error) {
  if (error == EPIPE) std::_Exit(kExitOk);
  std::fprintf(stderr, "zu: cannot write to standard output: %s\n", std::strerror(error));
  std::_Exit(kExitOutput);
}

// The write function of the stream: all of data, or the end of the process
// with the errno of the write that failed, before anything can change it.
ssize_t write_all(void *, const char *data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t written = write(STDOUT_FILENO, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) output_failed(written < 0 ? errno : EIO);
    done += static_cast<size_t>(written);
  }
  return static_cast<ssize_t>(size);
}

// In static storage, so that no write ever waits on an allocation.
char out_buffer[1 << 16];

}  // namespace

void open_out() {
  FILE *out = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_all, nullptr, nullptr});
  if (out == nullptr) {
    std::fprintf(stderr, "zu: cannot set up standard output: %s\n", std::strerror(errno));
    std::_Exit(kExitOutput);
  }
  // As the C library buffers a terminal: a line at a time.
  std::setvbuf(out, out_buffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof out_buffer);
  stdout = out;
}

void write_out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void write_line(std::string_view line) {
  write_out(line);
  std::putchar('\n');
}

void print_out(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void flush_out() { std::fflush(stdout); }

}  // namespace zu::tool
