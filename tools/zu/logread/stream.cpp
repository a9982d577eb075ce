/*
 * Turns input bytes, cut anywhere, into whole UTF-8 lines for a LogReader. LogStream::write sends
 * bytes to decide until the encoding is known, then either straight to write_utf8 or through
 * write_utf16, which converts them and feeds write_utf8. The members carry a byte-order mark, a
 * UTF-16 unit, a surrogate pair or a line from one write to the next, so a caller has to call end
 * after the last bytes. write_stream leaves that call to its caller, while read_stream makes it
 * itself.
 */
#include "stream.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace zu::logread {
namespace {

constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";

// The first byte tells the length and each later byte carries six bits: 0x20AC becomes E2 82 AC.
void append_utf8(std::string &out, char32_t code) {
  if (code < 0x80) {
    out += static_cast<char>(code);
  } else if (code < 0x800) {
    out += static_cast<char>(0xC0 | (code >> 6));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += static_cast<char>(0xE0 | (code >> 12));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (code >> 18));
    out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (code & 0x3F));
  }
}

constexpr char32_t kReplacement = 0xFFFD;

}  // namespace

// Gathers bytes in start_ until they hold a mark or can no longer become one, then sends what
// follows the mark through write again.
void LogStream::decide(std::string_view &bytes) {
  // The longest mark is three bytes; fewer may still begin one.
  start_.append(bytes);
  bytes = {};
  std::string_view start = start_;
  bool may_grow = start.size() < kUtf8Mark.size();
  if (start.starts_with(kUtf16LeMark)) {
    encoding_ = Encoding::kUtf16Le;
    start.remove_prefix(kUtf16LeMark.size());
  } else if (start.starts_with(kUtf16BeMark)) {
    encoding_ = Encoding::kUtf16Be;
    start.remove_prefix(kUtf16BeMark.size());
  } else if (start.starts_with(kUtf8Mark)) {
    encoding_ = Encoding::kUtf8;
    start.remove_prefix(kUtf8Mark.size());
  } else if (may_grow && (kUtf8Mark.starts_with(start) || kUtf16LeMark.starts_with(start) ||
                          kUtf16BeMark.starts_with(start))) {
    // EF BB may still become the UTF-8 mark, so nothing is handed on yet; end flushes it if no
    // more bytes come.
    return;  // wait for more
  } else {
    encoding_ = Encoding::kUtf8;
  }
  // start is a view into start_, so the rest is copied before start_ is cleared. encoding_ is set
  // by now, so this write cannot come back here.
  std::string rest(start);
  start_.clear();
  start_.shrink_to_fit();
  write(rest);
}

void LogStream::write(std::string_view bytes) {
  if (encoding_ == Encoding::kUndecided) return decide(bytes);
  if (encoding_ == Encoding::kUtf8) return write_utf8(bytes);
  write_utf16(bytes);
}

void LogStream::write_utf16(std::string_view bytes) {
  // Converted a block at a time, so the UTF-8 buffer stays small.
  constexpr size_t kBlock = 1 << 16;
  while (!bytes.empty()) {
    std::string_view block = bytes.substr(0, kBlock);
    bytes.remove_prefix(block.size());
    utf8_.clear();
    for (char byte : block) {
      // The first byte of a unit waits in odd_byte_, where -1 means none, so a block or a write
      // may end in the middle of a unit.
      if (odd_byte_ < 0) {
        odd_byte_ = static_cast<unsigned char>(byte);
        continue;
      }
      unsigned first = static_cast<unsigned>(odd_byte_), second = static_cast<unsigned char>(byte);
      odd_byte_ = -1;
      bool little = encoding_ == Encoding::kUtf16Le;
      char16_t unit = static_cast<char16_t>(little ? first | second << 8 : first << 8 | second);
      if (high_surrogate_ != 0) {
        char16_t high = high_surrogate_;
        high_surrogate_ = 0;
        if (unit >= 0xDC00 && unit <= 0xDFFF) {
          // Each half gives ten bits: D83D DE00 is 0x10000 + 0xF400 + 0x200, which is 0x1F600.
          append_utf8(utf8_, 0x10000 + ((high - 0xD800) << 10) + (unit - 0xDC00));
          continue;
        }
        // The high half had no low half behind it. Only that half is replaced; the unit just read
        // is still handled below.
        append_utf8(utf8_, kReplacement);
      }
      if (unit >= 0xD800 && unit <= 0xDBFF) {
        high_surrogate_ = unit;
      } else {
        append_utf8(utf8_, unit >= 0xDC00 && unit <= 0xDFFF ? kReplacement : unit);
      }
    }
    write_utf8(utf8_);
  }
}

void LogStream::write_utf8(std::string_view text) {
  if (head_.size() < kHeadBytes) head_.append(text.substr(0, kHeadBytes - head_.size()));
  while (!text.empty()) {
    const void *newline = std::memchr(text.data(), '\n', text.size());
    if (newline == nullptr) return carry(text);
    size_t first_end = static_cast<const char *>(newline) - text.data();
    if (skipping_) {
      skipping_ = false;
      text.remove_prefix(first_end + 1);
      continue;
    }
    if (!partial_.empty()) {
      // The line's end is at hand, so skipping_ stays false and only this line is dropped.
      if (partial_.size() + first_end > kMaxLineBytes) {
        partial_.clear();
        reader_.unreadable_line();
      } else {
        partial_.append(text.substr(0, first_end + 1));
        reader_.read(partial_);
        partial_.clear();
      }
      text.remove_prefix(first_end + 1);
      continue;
    }
    // Everything up to the last line end goes to the reader in one view, without a copy; what is
    // left has no line end and goes to carry.
    const void *last = memrchr(text.data(), '\n', text.size());
    size_t whole = static_cast<const char *>(last) - text.data() + 1;
    reader_.read(text.substr(0, whole));
    text.remove_prefix(whole);
  }
}

// Keeps the start of a line whose end is in later bytes, unless the line is
// already too long to read.
void LogStream::carry(std::string_view partial) {
  if (skipping_) return;
  if (partial_.size() + partial.size() > kMaxLineBytes) {
    partial_.clear();
    partial_.shrink_to_fit();
    skipping_ = true;
    // Reported once, here; the later pieces of the line, up to its end, are dropped without
    // another report.
    reader_.unreadable_line();
    return;
  }
  partial_.append(partial);
}

void LogStream::end(bool ends_input) {
  if (encoding_ == Encoding::kUndecided && !start_.empty()) {
    encoding_ = Encoding::kUtf8;
    std::string rest;
    rest.swap(start_);
    write_utf8(rest);
  }
  // A half unit and a lone high half left at the end become one replacement character together. It
  // goes through write_utf8 so that it joins the line in partial_, which is read next.
  if (encoding_ != Encoding::kUtf8 && (odd_byte_ >= 0 || high_surrogate_ != 0)) {
    utf8_.clear();
    append_utf8(utf8_, kReplacement);
    odd_byte_ = -1;
    high_surrogate_ = 0;
    write_utf8(utf8_);
  }
  if (!partial_.empty()) reader_.read(partial_);
  partial_.clear();
  skipping_ = false;
  if (ends_input) reader_.finish();
}

bool write_stream(int fd, LogStream &stream) {
  // How long the input may pause before what waits for later lines is
  // handed on as the lines so far tell it: a follower's row comes then.
  constexpr int kPauseMs = 50;
  std::vector<char> block(1 << 20);
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    // The read below blocks, so a long silence brings one pause rather than one every 50 ms. A
    // poll error also falls through to read, which reports it.
    if (poll(&ready, 1, kPauseMs) == 0) stream.pause();
    ssize_t n = read(fd, block.data(), block.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    stream.write(std::string_view(block.data(), static_cast<size_t>(n)));
  }
}

bool read_stream(int fd, LogReader &reader) {
  LogStream stream(reader);
  if (!write_stream(fd, stream)) return false;
  stream.end();
  return true;
}

}  // namespace zu::logread
