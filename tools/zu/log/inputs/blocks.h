// The bytes of one file of a capture, block by block: a file's, or a
// container's member's.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace zu::tool {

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
