// The text is measured with vsnprintf, then put into a block of exactly its
// size: no block is ever grown, and nothing is written outside it, whatever
// the allocator does. A text that fits the stack buffer of the measuring pass
// is copied from there instead of formatted again, which halves the cost of
// a typical command line (bench/format_bench.cpp).
#include "util/format_alloc.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/refused.h"

namespace zu {

char *format_alloc(const char *fmt, va_list args) {
  if (fmt == nullptr) return refused<char *>(nullptr);
  char first_pass[256];
  va_list again;
  va_copy(again, args);
  int length = vsnprintf(first_pass, sizeof first_pass, fmt, args);
  char *text = nullptr;
  if (length >= 0) {
    size_t size = static_cast<size_t>(length) + 1;
    text = static_cast<char *>(malloc(size));
    if (text != nullptr && size <= sizeof first_pass) {
      memcpy(text, first_pass, size);
    } else if (text != nullptr && vsnprintf(text, size, fmt, again) < 0) {
      free(text);
      text = nullptr;
    }
  }
  va_end(again);
  return text;
}

}  // namespace zu
