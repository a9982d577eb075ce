// zu mask: the log line that zu_msg_sensitive_print writes for a protocol
// line on a release build.
#include <cstdarg>
#include <cstdio>
#include <string>

#include "build_type_setting.h"
#include "command.h"
#include "help_text.h"
#include "input.h"
#include "log/line.h"
#include "standard_output.h"
#include "zu/zu.hpp"

namespace zu::tool {
namespace {

constexpr std::string_view kHelp = kHelpText<[] {
  return compose(
      "Usage: zu mask [LINE...]\n"
      "\n"
      "Prints, for each protocol line, the log line that zu_msg_sensitive_print\n"
      "writes for it on a release (\"user\") build: sub-tag and message, with\n"
      "the sensitive parameters of the line replaced by *** (for some types one\n"
      "*** stands for every parameter from the first sensitive one on). Lines of\n"
      "types that carry nothing sensitive are logged whole. This process runs as a\n"
      "release build for the purpose (the build type is set to \"user\").\n"
      "Like the print function, it cuts a log line at ",
      ZU_LOG_LINE_MAX,
      " characters.\n"
      "\n",
      protocol_lines_help("masking"), input_limits_help(),
      "\n"
      "Exit status: 0, or 1 when some line could not be masked.\n");
}>;

std::string captured;

// Stands in for the print function on slot 1, where masked lines go, and
// keeps the line it writes instead of sending it to the Android log.
ZU_PRINTF(5, 6)
int capture_line(int, const char *, const char *subtag, int tag_flag, const char *fmt, ...) {
  char line[log::kLineSize];
  va_list args;
  va_start(args, fmt);
  log::format_line(line, subtag, tag_flag, fmt, args);
  va_end(args);
  captured = line;
  return 1;
}

int run(const Invocation &invocation) {
  if (!set_build_type("user")) {
    std::fprintf(stderr, "zu mask: the build type cannot be set to \"user\" here\n");
    return kExitBadInput;
  }
  zu_log_disable();
  zu_print_lv[1] = capture_line;
  return handle_input_lines(invocation.operands, [](std::string_view line, size_t number) {
    msg_ptr msg = parse_input_line(line, number);
    captured.clear();
    if (!msg) return false;
    if (zu_msg_sensitive_print(msg.get(), std::string(line).c_str()) != 1) {
      report_bad_line(number, "zu_msg_sensitive_print logged nothing", line);
      return false;
    }
    write_line(captured);
    return true;
  });
}

}  // namespace

const Command kMaskCommand{"mask", "the masked log line of a release build (zu_msg_sensitive_print)", kHelp, {}, true,
                           run};

}  // namespace zu::tool
