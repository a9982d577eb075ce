#include "stream.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zu::logread {

// A line longer than the block makes the block grow.
bool read_stream(int fd, LogReader &reader) {
  std::vector<char> block(1 << 20);
  size_t kept = 0;
  for (;;) {
    if (kept == block.size()) block.resize(block.size() * 2);
    ssize_t n = read(fd, block.data() + kept, block.size() - kept);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    size_t size = kept + static_cast<size_t>(n);
    const void *last = memrchr(block.data() + kept, '\n', static_cast<size_t>(n));
    if (last == nullptr) {
      kept = size;
      continue;
    }
    size_t whole = static_cast<const char *>(last) - block.data() + 1;
    reader.read(std::string_view(block.data(), whole));
    kept = size - whole;
    std::memmove(block.data(), block.data() + whole, kept);
  }
  if (kept > 0) reader.read(std::string_view(block.data(), kept));
  return true;
}

}  // namespace zu::logread
