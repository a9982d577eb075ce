#include "id_stamp.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <thread>

#include "row.h"

namespace zu::tool::exporting {
namespace {

struct Stretch {
  int fd;
  off_t begin, end;  // the rows that begin here are this stretch's
};

// Where the first row that begins at or after from begins; end of file if none.
off_t first_row(int fd, off_t from, std::vector<char> &block) {
  if (from == 0) return 0;
  for (off_t at = from - 1;;) {
    const ssize_t got = pread(fd, block.data(), block.size(), at);
    if (got < 0) return -1;
    if (got == 0) return at;
    const void *line_end = std::memchr(block.data(), '\n', static_cast<size_t>(got));
    if (line_end != nullptr) return at + (static_cast<const char *>(line_end) - block.data()) + 1;
    at += got;
  }
}

// Stamps the rows that begin within the stretch, whole rows a block at a
// time (a mapping of the file would count all of it as the process's
// memory); a block grows for a longer row.
bool stamp_stretch(const Stretch &stretch, std::string_view id) {
  const size_t at = id_offset();
  std::vector<char> block(256 << 10);
  off_t done = first_row(stretch.fd, stretch.begin, block);
  if (done < 0) return false;
  while (done < stretch.end) {
    const ssize_t got = pread(stretch.fd, block.data(), block.size(), done);
    if (got <= 0) return got == 0;
    const char *last = static_cast<const char *>(memrchr(block.data(), '\n', static_cast<size_t>(got)));
    if (last == nullptr) {
      if (static_cast<size_t>(got) < block.size()) return true;  // no row ends in what is left
      block.resize(block.size() * 2);
      continue;
    }
    const size_t rows = static_cast<size_t>(last - block.data()) + 1;
    // Every row ends with its line end: a string's own line ends are escaped.
    size_t row = 0;
    while (row < rows && done + static_cast<off_t>(row) < stretch.end) {
      std::memcpy(block.data() + row + at, id.data(), id.size());
      row = static_cast<size_t>(static_cast<char *>(std::memchr(block.data() + row + at, '\n', rows - row - at)) -
                                block.data()) + 1;
    }
    if (pwrite(stretch.fd, block.data(), row, done) != static_cast<ssize_t>(row)) return false;
    done += static_cast<off_t>(row);
  }
  return true;
}

}  // namespace

bool stamp_id(const std::vector<std::string> &paths, std::string_view id, unsigned threads, size_t stretch) {
  std::vector<int> fds;
  std::vector<Stretch> stretches;
  bool opened = true;
  for (const std::string &path : paths) {
    const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
    struct stat file;
    if (fd < 0 || fstat(fd, &file) != 0) {
      if (fd >= 0) close(fd);
      opened = false;
      break;
    }
    fds.push_back(fd);
    const off_t step = static_cast<off_t>(std::max<size_t>(stretch, 1));
    for (off_t begin = 0; begin < file.st_size; begin += step) {
      stretches.push_back({fd, begin, std::min<off_t>(begin + step, file.st_size)});
    }
  }
  std::atomic<size_t> next{0};
  std::atomic<bool> stamped{opened};
  std::atomic<int> error{0};
  auto work = [&] {
    for (size_t i; stamped && (i = next++) < stretches.size();) {
      if (!stamp_stretch(stretches[i], id)) {
        error = errno;
        stamped = false;
      }
    }
  };
  std::vector<std::thread> helpers;
  const size_t helping = opened ? std::min<size_t>(std::max(threads, 1u), stretches.size()) : 0;
  for (size_t i = 1; i < helping; ++i) helpers.emplace_back(work);
  if (opened) work();
  for (std::thread &helper : helpers) helper.join();
  const int saved = errno;
  bool closed = true;
  for (int fd : fds) closed = close(fd) == 0 && closed;
  errno = error != 0 ? error.load() : saved;
  return opened && stamped && closed;
}

}  // namespace zu::tool::exporting
