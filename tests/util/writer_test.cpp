#include "util/writer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

// What a writer of size bytes holds after text and number. The size goes
// through a volatile: seeing a constant one, the compiler would warn of the
// branch for a large room, which such a size never takes.
template <typename Int>
std::string written(size_t size, const char *text, Int number) {
  char buf[32];
  volatile size_t hidden_size = size;
  zu::Writer out(buf, hidden_size);
  out.put_text(text);
  out.put_number(number);
  out.finish();
  EXPECT_EQ(out.length(), strlen(buf));
  return buf;
}

// Every buffer size from 1 byte to more than the number needs: the number's
// first characters that fit, as snprintf cuts a text.
TEST(Writer, NumberCutByAShortBufferKeepsItsFirstCharacters) {
  const std::string whole = "-2147483648";
  for (size_t size = 1; size <= whole.size() + 2; ++size) {
    SCOPED_TRACE(size);
    EXPECT_EQ(written(size, "", INT32_MIN), whole.substr(0, size - 1));
  }
}

// After a text, the room left is what cuts the number.
TEST(Writer, NumberAfterATextIsCutByTheRoomLeft) {
  EXPECT_EQ(written(8, "ab,", 4294967295u), "ab,4294");
  EXPECT_EQ(written(20, "ab,", 4294967295u), "ab,4294967295");
}

// Pieces of every length up to past the short copies (the writer copies up
// to 16 bytes without memcpy), after a one-character start that shifts them
// off any alignment, into every buffer size around them: the characters
// that fit, as snprintf writes them, and nothing past the NUL.
TEST(Writer, PiecesOfEveryLengthAreCopiedWhole) {
  const std::string source = "0123456789abcdefghijklmnopqrstuvwxyz";
  for (size_t length = 0; length <= 34; ++length) {
    for (size_t size = 1; size <= length + 3; ++size) {
      SCOPED_TRACE(std::to_string(length) + " into " + std::to_string(size));
      char buf[40];
      memset(buf, '#', sizeof buf);
      volatile size_t hidden_size = size;
      zu::Writer out(buf, hidden_size);
      out.put('>');
      out.put(source.data(), length);
      out.finish();
      std::string expected = (">" + source.substr(0, length)).substr(0, size - 1);
      EXPECT_EQ(std::string(buf), expected);
      EXPECT_EQ(out.length(), expected.size());
      EXPECT_EQ(buf[size], '#');
    }
  }
}

}  // namespace
