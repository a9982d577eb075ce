// liblog's __android_log_print cuts a line at 1023 characters before any
// logger sees it. This program's own definition formats the whole line and
// hands it on, so the tests see the library's 2047-character lines intact.
#include <android/log.h>

#include <cstdarg>
#include <cstdio>
#include <string>

extern "C" int __android_log_print(int priority, const char *tag, const char *fmt, ...) {
  va_list args;
  va_start(args, fmt);
  va_list copy;
  va_copy(copy, args);
  int length = vsnprintf(nullptr, 0, fmt, copy);
  va_end(copy);
  std::string text(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  vsnprintf(text.data(), text.size() + 1, fmt, args);
  va_end(args);
  return __android_log_write(priority, tag, text.c_str());
}
