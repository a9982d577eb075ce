// The text is measured with vsnprintf, then formatted into a block of that
// size: no block is ever grown, and nothing is written outside it, whatever
// the allocator does.
#include "util/format_alloc.h"

#include <cstdio>
#include <cstdlib>

namespace zu {

char *format_alloc(const char *fmt, va_list args) {
  va_list measured;
  va_copy(measured, args);
  int length = vsnprintf(nullptr, 0, fmt, measured);
  va_end(measured);
  if (length < 0) return nullptr;
  size_t size = static_cast<size_t>(length) + 1;
  auto *text = static_cast<char *>(malloc(size));
  if (text == nullptr) return nullptr;
  if (vsnprintf(text, size, fmt, args) < 0) {
    free(text);
    return nullptr;
  }
  return text;
}

}  // namespace zu
