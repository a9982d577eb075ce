/*
 * Runs one input through its own reader and turns the reader's counts into a single success flag,
 * with a message on standard error for a failed read or for unknown layouts.
 */
#include "read_input.h"

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "stream.h"

namespace zu::tool {

bool read_input(int fd, const std::string &name, logread::LogSink &sink, size_t *lines) {
  logread::LogReader reader(sink, name);
  const bool read = logread::read_stream(fd, reader);
  // Set before the failure test, so the caller gets the count of a partly read input too.
  if (lines != nullptr) *lines = reader.lines_read();
  if (!read) {
    std::fprintf(stderr, "zu log: %s: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  const logread::ReadCounts &counts = reader.counts();
  if (counts.library_lines > 0 && counts.entries == 0) {
    std::fprintf(stderr,
                 "zu log: %s: %zu lines carry the library's tag or sub-tags, but none is in a layout zu log "
                 "reads\n",
                 name.c_str(), counts.library_lines);
    return false;
  }
  return counts.undecoded == 0 && counts.unreadable == 0;
}

}  // namespace zu::tool
