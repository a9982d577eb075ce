/*
 * Checks the small C string helpers: case-blind comparison, duplication, trimming and formatting
 * into allocated text. The texts from strdup and rasprintf belong to the caller, so the tests free
 * them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "zu/util.h"

namespace {

// Reduces a comparison to -1, 0 or 1, since its size varies with the characters.
int sign(int v) { return (v > 0) - (v < 0); }

TEST(Strcicmp, Table) {
  struct Case {
    const char *a, *b;
    int sign;
  };
  // The last case needs bytes compared as unsigned: 0xe9 is 233, above 'a' at 97, but negative as
  // a signed char.
  const Case cases[] = {
      {"Hello", "hELLO", 0}, {"a", "b", -1}, {"ab", "a", 1}, {"", "", 0}, {"a", "ab", -1}, {"\xe9", "a", 1},
  };
  for (const Case &c : cases) EXPECT_EQ(sign(strcicmp(c.a, c.b)), c.sign) << c.a << " / " << c.b;
  // The shorter text counts as 0 at its end, so the difference is 'b' - 0.
  EXPECT_EQ(strcicmp("ab", "a"), 'b');
}

TEST(Strdup, CopiesIntoOwnMemory) {
  const char text[] = "zuattach=1,2";
  char *copy = strdup(text);
  ASSERT_NE(copy, nullptr);
  EXPECT_NE(copy, text);
  EXPECT_STREQ(copy, text);
  free(copy);
}

TEST(Trim, RstripAndLskip) {
  struct Case {
    const char *in, *out;
  };
  // rstrip does not remove the first character, even a blank one: "   " becomes " ".
  const Case cases[] = {{"ab  ", "ab"}, {"   ", " "}, {" ", " "}, {"", ""}, {"a\t\r\n", "a"}, {" a b ", " a b"}};
  for (const Case &c : cases) {
    // rstrip cuts the text in place, so it gets a writable copy.
    std::string text = c.in;
    EXPECT_EQ(rstrip(text.data()), text.data());
    EXPECT_STREQ(text.c_str(), c.out) << "'" << c.in << "'";
  }
  const char spaced[] = "  \tx ";
  EXPECT_EQ(lskip(spaced), spaced + 3);
  const char blanks[] = "   ";
  // On blanks alone lskip stops at the terminator.
  EXPECT_EQ(lskip(blanks), blanks + 3);
}

TEST(Rasprintf, FormatsIntoNewText) {
  char *text = rasprintf("%s-%d", "fd", 7);
  ASSERT_NE(text, nullptr);
  EXPECT_STREQ(text, "fd-7");
  free(text);
  std::string long_text(5000, 'x');
  text = rasprintf("%s", long_text.c_str());
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(text, long_text);
  free(text);
}

}  // namespace
