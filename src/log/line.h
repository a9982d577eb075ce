// The line that the print function logs: the sub-tag, the thread's tag when
// asked for, and the message. zu mask writes its lines with it too.
#pragma once

#include <cstdarg>
#include <cstddef>

#include "zu/log.h"

namespace zu::log {

// The line buffer: ZU_LOG_LINE_MAX characters and the NUL.
constexpr size_t kLineSize = ZU_LOG_LINE_MAX + 1;

// Writes "<subtag> <message>" into line, or "<subtag>[PS<first>:<second>]
// <message>" when tag_flag is 1 and the calling thread has a tag, cut at
// ZU_LOG_LINE_MAX characters. Returns vsnprintf's result for the message:
// less than 1 when it has no characters or cannot be formatted.
ZU_PRINTF(4, 0)
int format_line(char (&line)[kLineSize], const char *subtag, int tag_flag, const char *fmt, va_list args);

}  // namespace zu::log
