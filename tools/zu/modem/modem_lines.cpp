#include "modem_lines.h"

#include "modem_script.h"

namespace zu::tool::modem {

std::string shown_line(std::string_view line) {
  for (char c : line) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) return escaped(line);
  }
  return std::string(line);
}

}  // namespace zu::tool::modem
