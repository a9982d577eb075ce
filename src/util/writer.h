// A bounded text writer: appends pieces into a buffer of size bytes and cuts
// silently at size - 1 characters, as snprintf does, without formatting.
#pragma once

#include <algorithm>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace zu {

class Writer {
 public:
  // size must be at least 1: the last byte is kept for the NUL.
  Writer(char *buf, size_t size) : begin_(buf), pos_(buf), end_(buf + size - 1) {}

  void put(char c) {
    if (pos_ < end_) *pos_++ = c;
  }

  void put(const char *text, size_t length) {
    size_t n = std::min(length, room());
    copy(pos_, text, n);
    pos_ += n;
  }

  // A NULL text is written as an empty one.
  void put_text(const char *text) {
    if (text == nullptr) return;
    size_t n = strnlen(text, room());
    memcpy(pos_, text, n);
    pos_ += n;
  }

  template <class Int>
  void put_number(Int value) {
    constexpr size_t kDigits = 11;  // "-2147483648"
    if (value >= 0 && value < 10) {  // most numbers of a line
      put(static_cast<char>('0' + value));
      return;
    }
    if (room() >= kDigits) {
      pos_ = std::to_chars(pos_, end_, value).ptr;
      return;
    }
    char digits[kDigits];
    char *last = std::to_chars(digits, digits + kDigits, value).ptr;
    put(digits, static_cast<size_t>(last - digits));
  }

  void finish() { *pos_ = '\0'; }

  // Characters written so far.
  size_t length() const { return static_cast<size_t>(pos_ - begin_); }

 private:
  // memcpy without a call for the short pieces that lines are made of: up
  // to 16 bytes in two loads and two stores that may overlap.
  static void copy(char *to, const char *from, size_t n) {
    if (n > 16) {
      memcpy(to, from, n);
    } else if (n >= 8) {
      copy_ends<uint64_t>(to, from, n);
    } else if (n >= 4) {
      copy_ends<uint32_t>(to, from, n);
    } else if (n > 0) {
      to[0] = from[0];
      to[n / 2] = from[n / 2];
      to[n - 1] = from[n - 1];
    }
  }
  template <class Word>
  static void copy_ends(char *to, const char *from, size_t n) {
    Word head;
    Word tail;
    memcpy(&head, from, sizeof head);
    memcpy(&tail, from + n - sizeof tail, sizeof tail);
    memcpy(to, &head, sizeof head);
    memcpy(to + n - sizeof tail, &tail, sizeof tail);
  }

  size_t room() const { return static_cast<size_t>(end_ - pos_); }

  char *begin_;
  char *pos_;
  char *end_;
};

}  // namespace zu
