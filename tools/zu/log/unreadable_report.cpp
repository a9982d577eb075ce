#include "unreadable_report.h"

namespace zu::tool {

void UnreadableReport::unreadable(const logread::LogUnreadable &unreadable) {
  std::fprintf(out_, "zu log: %.*s:%zu: a line %.*s, not read\n", static_cast<int>(unreadable.file.size()),
               unreadable.file.data(), unreadable.line_number, static_cast<int>(unreadable.why.size()),
               unreadable.why.data());
}

}  // namespace zu::tool
