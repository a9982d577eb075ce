// Text helpers: case-insensitive comparison, duplication, trimming, formatting.
#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>

#include "util/format_alloc.h"
#include "util/refused.h"
#include "zu/util.h"

namespace {

bool is_space(char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; }

int lower(char c) { return std::tolower(static_cast<unsigned char>(c)); }

}  // namespace

extern "C" {

// A NULL text counts as the empty one (errno EINVAL).
ZU_API int strcicmp(const char *a, const char *b) {
  if (a == nullptr || b == nullptr) {
    zu::refuse();
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
  }
  for (;; ++a, ++b) {
    int d = lower(*a) - lower(*b);
    if (d != 0 || *a == '\0') return d;
  }
}

ZU_API char *strdup(const char *s) noexcept {
  // The C library declares s non-null, which would let the compiler drop the
  // NULL check; the empty asm hides from it where text comes from.
  const char *text = s;
  asm("" : "+r"(text));
  if (text == nullptr) return zu::refused<char *>(nullptr);
  size_t size = strlen(text) + 1;
  auto *copy = static_cast<char *>(malloc(size));
  if (copy != nullptr) memcpy(copy, text, size);
  return copy;
}

ZU_API char *lskip(const char *s) {
  if (s == nullptr) return zu::refused<char *>(nullptr);
  while (*s != '\0' && is_space(*s)) ++s;
  return const_cast<char *>(s);
}

// The first byte is never examined, so a text of blanks keeps one of them;
// an empty or one-byte text is returned as it is.
ZU_API char *rstrip(char *s) {
  if (s == nullptr) return zu::refused<char *>(nullptr);
  size_t length = strlen(s);
  while (length > 1 && is_space(s[length - 1])) s[--length] = '\0';
  return s;
}

ZU_API char *rasprintf(const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  char *text = zu::format_alloc(fmt, args);
  va_end(args);
  return text;
}

}  // extern "C"
