// The print function's line, written without a formatter pass for its prefix.
#include "log/line.h"

#include <cstdint>
#include <cstdio>

#include "log/thread_tag.h"
#include "util/writer.h"

namespace zu::log {
namespace {

// Writes the line's prefix, "<subtag> " or "<subtag>[PS<first>:<second>] ",
// cut to the line buffer, and returns its length: a copy and two number
// conversions instead of a formatter pass, which is most of a short line's cost.
size_t write_prefix(char *line, const char *subtag, const uint32_t *thread_tag) {
  Writer out(line, kLineSize);
  out.put_text(subtag);
  if (thread_tag != nullptr) {
    out.put("[PS", 3);
    out.put_number(thread_tag[0]);
    out.put(':');
    out.put_number(thread_tag[1]);
    out.put(']');
  }
  out.put(' ');
  out.finish();
  return out.length();
}

}  // namespace

int format_line(char (&line)[kLineSize], const char *subtag, int tag_flag, const char *fmt, va_list args) {
  uint32_t thread_tag[2];
  bool tagged = tag_flag == 1 && find_own_thread_tag(&thread_tag[0], &thread_tag[1]);
  // A prefix that fills the buffer leaves one byte for the message, so the
  // line is cut at ZU_LOG_LINE_MAX characters like any other long line.
  size_t used = write_prefix(line, subtag, tagged ? thread_tag : nullptr);
  return vsnprintf(line + used, kLineSize - used, fmt, args);
}

}  // namespace zu::log
