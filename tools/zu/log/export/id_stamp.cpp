#include "id_stamp.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "row.h"

namespace zu::tool::exporting {

bool stamp_id(const std::string &path, std::string_view id) {
  const int fd = open(path.c_str(), O_RDWR | O_CLOEXEC);
  if (fd < 0) return false;
  struct stat status {};
  bool stamped = fstat(fd, &status) == 0;
  const size_t size = stamped ? static_cast<size_t>(status.st_size) : 0;
  if (stamped && size > 0) {
    void *mapped = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    stamped = mapped != MAP_FAILED;
    if (stamped) {
      char *const rows = static_cast<char *>(mapped);
      const size_t at = id_offset();
      // Every row ends with its line end: a string's own line ends are escaped.
      for (char *row = rows; row + at + id.size() <= rows + size;) {
        std::memcpy(row + at, id.data(), id.size());
        char *end = static_cast<char *>(std::memchr(row + at, '\n', static_cast<size_t>(rows + size - row - at)));
        if (end == nullptr) break;
        row = end + 1;
      }
      stamped = munmap(mapped, size) == 0;
    }
  }
  return close(fd) == 0 && stamped;
}

}  // namespace zu::tool::exporting
