// What an input looks like from its first bytes, for deciding whether to
// read a member of a container and for saying what a capture without any
// entry of the library was read as.
#pragma once

#include <string_view>

namespace zu::logread {

// Whether bytes, the first of an input, are text: behind a UTF-16
// byte-order mark, or without a NUL byte.
bool looks_like_text(std::string_view bytes);

// What head, the first text of an input (LogStream::head), was read as, as
// words that follow "read as": "logcat's threadtime format", "a bug
// report", "text in no log layout"; "not text" when it holds NUL bytes.
// The layout is the one most of its first lines have.
std::string_view layout_of(std::string_view head);

}  // namespace zu::logread
