#include "unreadable_report.h"

#include <cstdio>

namespace zu::tool {

void ReportSink::unreadable(const logread::LogUnreadable &unreadable) {
  std::fprintf(stderr, "zu log: %.*s:%zu: a line %.*s, not read\n", static_cast<int>(unreadable.file.size()),
               unreadable.file.data(), unreadable.line_number, static_cast<int>(unreadable.why.size()),
               unreadable.why.data());
}

}  // namespace zu::tool
