// The skim: the reader's one pass over the lines it need not look at (most
// lines of a capture are other programs'), 16 bytes at a time, counting
// their line ends on the way.
#pragma once

#include <cstddef>
#include <string_view>

namespace zu::logread {

// Whether a line beginning at rest is one the reader must see by how it
// begins: a divider, or, while tagless, an entry of a layout without tags
// (which begins with "[", a colour escape, "P(", or a clock "HH:").
inline bool begins_line_to_read(std::string_view rest, bool tagless) {
  return rest.starts_with('-') ||
         (tagless && (rest.starts_with('[') || rest.starts_with('\x1b') || (rest.size() > 1 && rest[1] == '(') ||
                      (rest.size() > 2 && rest[2] == ':')));
}

// Where in text, from pos (a line start), the first line begins that the
// reader must see: one that holds "[d" (where the tag may begin), "t p"
// (where a process may start), "tty" or "blo" (a drop mark's tag), a later one whose start begins_line_to_read
// takes, or one longer than kMaxLineBytes; text.size() when there is none.
// newlines counts the line ends before it. One pass, in place of a search
// for the tag and a count of lines.
size_t next_line_to_read(std::string_view text, size_t pos, bool tagless, size_t &newlines);

// Whether the line that ends just before line_start (not 0) in text is a
// long-format header: the lines passed over may end with another tag's
// header, whose message is the line at line_start.
bool follows_long_header(std::string_view text, size_t line_start);

}  // namespace zu::logread
