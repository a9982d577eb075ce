// The lines in what a daemon reads or writes on its channel, and how zu
// modem shows one.
#pragma once

#include <string>
#include <string_view>

namespace zu::tool::modem {

// Calls report(line) for each line in bytes: the pieces between NUL, CR
// and LF, and the end of bytes, left out when empty.
template <typename Report>
void for_each_line(std::string_view bytes, Report report) {
  while (!bytes.empty()) {
    size_t end = bytes.find_first_of(std::string_view("\0\r\n", 3));
    if (end != 0) report(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

// A line as a row or a --log entry shows it: as it is when every byte is
// printable ASCII, else every byte outside it as an escape (escaped()).
std::string shown_line(std::string_view line);

}  // namespace zu::tool::modem
