// Bytes gathered in memory of the buffer's own, written straight into
// room it makes: what a row of an export or a piece of a capture is on its
// way to the spool. Unlike a string's, new room is not filled first.
#pragma once

#include <cstddef>
#include <cstring>
#include <memory>
#include <string_view>

namespace zu::tool::exporting {

class ByteBuffer {
 public:
  std::string_view view() const { return {data_.get(), size_}; }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }
  void clear() { size_ = 0; }

  // Room for size more bytes, at the end; advance() says how many were used.
  char *room(size_t size) {
    if (capacity_ - size_ < size) grow(size);
    return data_.get() + size_;
  }
  void advance(const char *end) { size_ = static_cast<size_t>(end - data_.get()); }
  void append(std::string_view bytes) {
    if (bytes.empty()) return;  // no memory yet, perhaps: nothing to copy to
    char *at = room(bytes.size());
    std::memcpy(at, bytes.data(), bytes.size());
    size_ += bytes.size();
  }
  void reserve(size_t capacity) {
    if (capacity > capacity_) grow(capacity - size_);
  }

 private:
  void grow(size_t size);

  std::unique_ptr<char[]> data_;
  size_t size_ = 0, capacity_ = 0;
};

}  // namespace zu::tool::exporting
