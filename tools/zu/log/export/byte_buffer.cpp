/*
 * Moves the gathered bytes into a bigger block when room runs out.
 */
#include "byte_buffer.h"

#include <algorithm>

namespace zu::tool::exporting {

void ByteBuffer::grow(size_t size) {
  // Doubling keeps repeated appends cheap; a first append of 10 bytes gives max(0, 4106) = 4106.
  const size_t capacity = std::max(2 * capacity_, size_ + size + 4096);
  std::unique_ptr<char[]> data(new char[capacity]);
  if (size_ > 0) std::memcpy(data.get(), data_.get(), size_);
  data_ = std::move(data);
  capacity_ = capacity;
}

}  // namespace zu::tool::exporting
