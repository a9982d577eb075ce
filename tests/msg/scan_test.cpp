// The parameter scanners over a table of texts: each case runs one chain and
// checks, step by step, what was stored and where the next parameter begins.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "zu/msg.h"

namespace {

constexpr int kNull = -1;
constexpr const char *kUntouched = "untouched";

// op: u uint32, i int32, h uint16, b bool, s text; upper case: NULL out-pointer.
struct Step {
  char op;
  std::string stored;  // the stored value as text, "(null)" for a NULL text, kUntouched
  int next;            // offset of the result in the text, or kNull
};

struct Case {
  std::string text;
  std::vector<Step> steps;
};

// clang-format off
const Case kCases[] = {
  // chains and the next-position rule
  {"7,abc,9", {{'u', "7", 2}, {'s', "abc", 6}, {'u', "9", 7}, {'u', "0", kNull}}},
  {"7,abc,9", {{'u', "7", 2}, {'s', "abc", 6}, {'u', "9", 7}, {'s', "", kNull}}},
  {"7,,9", {{'u', "7", 2}, {'u', "0", kNull}, {'u', kUntouched, kNull}, {'s', "(null)", kNull}}},
  {"7,,9", {{'u', "7", 2}, {'s', "", 3}, {'u', "9", 4}}},
  {"12abc,5", {{'u', "12", 6}, {'u', "5", 7}}},
  {"5abc", {{'u', "5", kNull}}},
  {"5 ,6", {{'u', "5", 3}, {'i', "6", 4}}},
  {"x,5", {{'u', "0", kNull}, {'u', kUntouched, kNull}, {'h', kUntouched, kNull}, {'b', kUntouched, kNull}}},
  {"\"5\"", {{'u', "0", kNull}}},
  // strtoul / strtol conversion
  {"-1", {{'u', "4294967295", 2}}},
  {"-1", {{'i', "-1", 2}}},
  {"-1", {{'h', "65535", 2}}},
  {"-1", {{'b', "1", 2}}},
  {"0", {{'b', "0", 1}}},
  {"70000", {{'h', "4464", 5}}},
  {"65536", {{'b', "1", 5}}},
  {"4294967296", {{'u', "4294967295", 10}}},
  {"99999999999999999999,1", {{'u', "4294967295", 21}, {'u', "1", 22}}},
  {"-4294967295", {{'u', "1", 11}}},
  {"-4294967296", {{'u', "4294967295", 11}}},
  // a minus sign does not bring a magnitude past the range back into it
  {"-42949672950", {{'u', "4294967295", 12}}},
  {"-42949672950", {{'h', "65535", 12}}},
  {"-42949672950", {{'i', "-2147483648", 12}}},
  {"-2147483648", {{'u', "2147483648", 11}}},
  {"3000000000", {{'i', "2147483647", 10}}},
  {"-3000000000", {{'i', "-2147483648", 11}}},
  {"2147483648", {{'i', "2147483647", 10}}},
  {"-2147483648", {{'i', "-2147483648", 11}}},
  {" \t\n+5,x", {{'u', "5", 6}}},
  {"\r5", {{'u', "5", 2}}},
  {"\v\f-5", {{'i', "-5", 4}}},
  {"1:2", {{'u', "1", kNull}}},
  {"9/", {{'h', "9", kNull}}},
  {"+", {{'u', "0", kNull}}},
  {"- 5", {{'i', "0", kNull}}},
  {"  ", {{'u', "0", kNull}}},
  {"", {{'u', "0", kNull}}},
  // texts: quotes, blanks, cutting
  {"\"a,b\",3", {{'s', "a,b", 6}, {'u', "3", 7}}},
  {"  'x y'  ,4", {{'s', "x y", 10}, {'u', "4", 11}}},
  {"\"abc", {{'s', "abc", kNull}}},
  {"'", {{'s', "", kNull}}},
  {"1,\"", {{'u', "1", 2}, {'s', "", kNull}}},
  {"\"a\"zz,4", {{'s', "a", 6}, {'u', "4", 7}}},
  {"'it\"s',x", {{'s', "it\"s", 7}, {'s', "x", kNull}}},
  {"ab  ,c", {{'s', "ab  ", 5}, {'s', "c", kNull}}},
  {"   ", {{'s', "", kNull}}},
  {"1,ab\r\n", {{'u', "1", 2}, {'s', "ab\r\n", kNull}}},
  {"1,\"ab\"\r\n", {{'u', "1", 2}, {'s', "ab", kNull}}},
  // NULL out-pointers: bool and uint16 skip, uint32 and int32 end the chain
  {"1,2", {{'B', kUntouched, 2}, {'u', "2", 3}}},
  {"1,2", {{'H', kUntouched, 2}, {'u', "2", 3}}},
  {"1,2", {{'U', kUntouched, kNull}}},
  {"1,2", {{'I', kUntouched, kNull}}},
  {"1,2", {{'S', kUntouched, kNull}}},
};
// clang-format on

// Runs one scanner; returns its result and what it stored, as text.
char *run(char op, char *cursor, std::string *stored) {
  uint32_t u32 = 0xdeadbeef;
  int32_t i32 = 0x5eed;
  uint16_t u16 = 0xbeef;
  uint8_t flag = 0xee;
  char sentinel[] = "";
  char *text = sentinel;
  char *next = nullptr;
  *stored = kUntouched;
  switch (op) {
    case 'u':
      next = zu_str_get_next_uint32(cursor, &u32);
      if (u32 != 0xdeadbeef) *stored = std::to_string(u32);
      break;
    case 'U':
      next = zu_str_get_next_uint32(cursor, nullptr);
      break;
    case 'i':
      next = zu_str_get_next_int32(cursor, &i32);
      if (i32 != 0x5eed) *stored = std::to_string(i32);
      break;
    case 'I':
      next = zu_str_get_next_int32(cursor, nullptr);
      break;
    case 'h':
      next = zu_str_get_next_uint16(cursor, &u16);
      if (u16 != 0xbeef) *stored = std::to_string(u16);
      break;
    case 'H':
      next = zu_str_get_next_uint16(cursor, nullptr);
      break;
    case 'b':
      next = zu_str_get_next_bool(cursor, &flag);
      if (flag != 0xee) *stored = std::to_string(flag);
      break;
    case 'B':
      next = zu_str_get_next_bool(cursor, nullptr);
      break;
    case 's':
      next = zu_str_get_next_strptr(cursor, &text);
      if (text != sentinel) *stored = text == nullptr ? "(null)" : text;
      break;
    case 'S':
      next = zu_str_get_next_strptr(cursor, nullptr);
      break;
  }
  return next;
}

// Runs the chain of c over an exact-size heap copy of its text: under ASan a
// read past the NUL is caught.
void run_chain(const Case &c) {
  size_t size = c.text.size() + 1;
  std::unique_ptr<char[]> text(new char[size]);
  memcpy(text.get(), c.text.c_str(), size);
  char *begin = text.get();
  char *cursor = begin;
  for (size_t i = 0; i < c.steps.size(); ++i) {
    SCOPED_TRACE("text \"" + c.text + "\" step " + std::to_string(i));
    std::string stored;
    char *next = run(c.steps[i].op, cursor, &stored);
    EXPECT_EQ(stored, c.steps[i].stored);
    EXPECT_EQ(next == nullptr ? kNull : next - begin, c.steps[i].next);
    cursor = next;
  }
}

TEST(Scanners, ChainsOverTexts) {
  for (const Case &c : kCases) run_chain(c);
}

// The separator searches test their first bytes one by one and hand longer
// runs to the C library, which reads whole words: a comma, a quote or the
// end at every offset on either side of those boundaries.
TEST(Scanners, SeparatorAtEveryOffset) {
  for (int n = 0; n <= 33; ++n) {
    const std::string run_of(n, 'a');
    const int after = n + 1;  // offset just behind a separator that follows the run
    for (const Case &c : std::vector<Case>{
             {run_of + ",7", {{'s', run_of, after}, {'u', "7", after + 1}}},
             {run_of, {{'s', run_of, kNull}}},
             {"\"" + run_of + "\",7", {{'s', run_of, after + 2}, {'u', "7", after + 3}}},
             {"'" + run_of, {{'s', run_of, kNull}}},
             {"'x'" + run_of + ",7", {{'s', "x", after + 3}, {'u', "7", after + 4}}},
             {"'x'" + run_of, {{'s', "x", kNull}}},
             {"5" + run_of + ",7", {{'u', "5", after + 1}, {'u', "7", after + 2}}},
             {"5" + run_of, {{'h', "5", n == 0 ? 1 : kNull}}},
         }) {
      run_chain(c);
    }
  }
}

TEST(Scanners, NullCursorStoresNothingButANullText) {
  uint32_t u32 = 1;
  int32_t i32 = 1;
  uint16_t u16 = 1;
  uint8_t flag = 1;
  char text[] = "t";
  char *out = text;
  EXPECT_EQ(zu_str_get_next_uint32(nullptr, &u32), nullptr);
  EXPECT_EQ(zu_str_get_next_int32(nullptr, &i32), nullptr);
  EXPECT_EQ(zu_str_get_next_uint16(nullptr, &u16), nullptr);
  EXPECT_EQ(zu_str_get_next_bool(nullptr, &flag), nullptr);
  EXPECT_EQ(zu_str_get_next_strptr(nullptr, &out), nullptr);
  EXPECT_EQ(u32 + i32 + u16 + flag, 4u);
  EXPECT_EQ(out, nullptr);
}

// An unterminated quote ends the text, whatever lies behind its NUL.
TEST(Scanners, UnterminatedQuoteEndsAtTheNul) {
  char single[] = "'ab\0,9";
  char dbl[] = "\"\0,9";
  char *value = nullptr;
  EXPECT_EQ(zu_str_get_next_strptr(single, &value), nullptr);
  EXPECT_STREQ(value, "ab");
  EXPECT_EQ(zu_str_get_next_strptr(dbl, &value), nullptr);
  EXPECT_STREQ(value, "");
}

// Numbers never change the text; a text value is cut in place, where it is.
TEST(Scanners, CutOnlyTheTextDelimiters) {
  char text[] = "1,'a,b'x,c d,2";
  char *cursor = text;
  uint32_t n = 0;
  char *a = nullptr;
  char *c = nullptr;
  cursor = zu_str_get_next_uint32(cursor, &n);
  cursor = zu_str_get_next_strptr(cursor, &a);
  cursor = zu_str_get_next_strptr(cursor, &c);
  EXPECT_EQ(a, text + 3);
  EXPECT_EQ(c, text + 9);
  EXPECT_EQ(std::string(text, sizeof text - 1), std::string("1,'a,b\0x,c d\0" "2", 14));
  EXPECT_EQ(cursor, text + 13);
}

}  // namespace
