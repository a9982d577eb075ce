// The bytes of one input as whole lines for a reader: a UTF-8 byte-order
// mark is taken off, UTF-16 with its byte-order mark (as PowerShell's
// "adb logcat > file" writes it) is read as UTF-8, and no line is held
// longer than kMaxLineBytes, so memory stays flat on any input.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "reader.h"

namespace zu::logread {

class LogStream {
 public:
  explicit LogStream(LogReader &reader) : reader_(reader) {}

  // Takes the next bytes of the input, cut anywhere.
  void write(std::string_view bytes);
  // After the last bytes: hands on a last line that has no line end and,
  // when ends_input, ends the reader's input (LogReader::finish); a capture
  // of several files ends it after the last of them.
  void end(bool ends_input = true);
  // The input pauses (a followed log): hands on what waits for later lines
  // as the lines so far tell it (LogReader::pause).
  void pause() { reader_.pause(); }
  // The first kHeadBytes of the text (UTF-8, any byte-order mark taken
  // off), for saying what an input was read as.
  std::string_view head() const { return head_; }
  static constexpr size_t kHeadBytes = 16 * 1024;

 private:
  enum class Encoding { kUndecided, kUtf8, kUtf16Le, kUtf16Be };

  void decide(std::string_view &bytes);
  void write_utf8(std::string_view text);
  void write_utf16(std::string_view bytes);
  void carry(std::string_view partial);

  LogReader &reader_;
  Encoding encoding_ = Encoding::kUndecided;
  std::string start_;     // the first bytes, until the encoding is known
  std::string partial_;   // a line begun in earlier bytes, without its end
  bool skipping_ = false;  // inside a line too long to read, until its end
  std::string utf8_;      // UTF-16 bytes as UTF-8
  int odd_byte_ = -1;     // a UTF-16 unit's first byte, when the bytes ended there
  char16_t high_surrogate_ = 0;
  std::string head_;
};

// Reads fd to its end through reader. False on a read error, with errno set.
bool read_stream(int fd, LogReader &reader);
// Writes the bytes of fd to its end into stream, which the caller ends.
// False on a read error, with errno set.
bool write_stream(int fd, LogStream &stream);

}  // namespace zu::logread
