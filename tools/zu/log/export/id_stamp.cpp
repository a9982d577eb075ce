#include "id_stamp.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <vector>

#include "row.h"

namespace zu::tool::exporting {

bool stamp_id(const std::string &path, std::string_view id) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  const size_t at = id_offset();
  // Whole rows at a time, a block at a time (a mapping of the file would
  // count all of it as the process's memory); a block grows for a longer row.
  std::vector<char> block(1 << 20);
  bool stamped = true;
  for (off_t done = 0; stamped;) {
    const ssize_t got = pread(fd, block.data(), block.size(), done);
    if (got <= 0) {
      stamped = got == 0;
      break;
    }
    const char *last = static_cast<const char *>(memrchr(block.data(), '\n', static_cast<size_t>(got)));
    if (last == nullptr) {
      if (static_cast<size_t>(got) < block.size()) break;  // no row ends in what is left
      block.resize(block.size() * 2);
      continue;
    }
    const size_t rows = static_cast<size_t>(last - block.data()) + 1;
    // Every row ends with its line end: a string's own line ends are escaped.
    for (size_t row = 0; row < rows;) {
      std::memcpy(block.data() + row + at, id.data(), id.size());
      row = static_cast<size_t>(static_cast<char *>(std::memchr(block.data() + row + at, '\n', rows - row - at)) -
                                block.data()) + 1;
    }
    stamped = pwrite(fd, block.data(), rows, done) == static_cast<ssize_t>(rows);
    done += static_cast<off_t>(rows);
  }
  return close(fd) == 0 && stamped;
}

}  // namespace zu::tool::exporting
