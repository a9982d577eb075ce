// The bytes of one file of a capture, block by block: a file's, or a
// container's member's.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <new>
#include <string>
#include <string_view>

namespace zu::tool {

// Memory for blocks, starting at a page: the kernel copies a file into it
// faster than into memory a few bytes off (12.0 against 13.4 ms for 157 MB).
struct PageMemory {
  static constexpr std::align_val_t kPage{4096};
  struct Free {
    void operator()(char *memory) const { ::operator delete(memory, kPage); }
  };
  std::unique_ptr<char, Free> bytes;
  size_t size = 0;
};
// At least size bytes, a whole number of pages; allocated as new allocates
// (without memory, the tool's handler ends the process).
inline PageMemory page_memory(size_t size) {
  constexpr size_t kPageBytes = static_cast<size_t>(PageMemory::kPage);
  const size_t pages = (std::max<size_t>(size, 1) + kPageBytes - 1) / kPageBytes * kPageBytes;
  char *bytes = static_cast<char *>(::operator new(pages, PageMemory::kPage));
  return {std::unique_ptr<char, PageMemory::Free>(bytes), pages};
}

// The bytes of one file, block by block.
class Blocks {
 public:
  virtual ~Blocks() = default;
  // The next block, valid until the next call; false at the end, or on an
  // error, which error() then says.
  virtual bool next(std::string_view &block) = 0;
  // As next(), but the block may be read into memory, of size bytes at a
  // page, which stays the caller's (block then points into it).
  virtual bool next_into(std::string_view &block, char * /*memory*/, size_t /*size*/) { return next(block); }
  virtual std::string error() const = 0;
  // Called where a followed input pauses, before the next block.
  virtual void on_pause(std::function<void()>) {}
};

}  // namespace zu::tool
