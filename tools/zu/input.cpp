#include "input.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "json_text.h"
#include "standard_output.h"

namespace zu::tool {
namespace {

using LineHandler = std::function<void(std::string_view line, size_t number)>;

std::string_view strip_line_end(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

void report_too_long(size_t number, std::string_view line) {
  static const std::string reason =
      "the line is longer than " + std::to_string(kMaxLineLength) + " bytes: skipped (input: its first " +
                                   std::to_string(kLongLineShown) + " bytes)";
  report_bad_line(number, reason, line.substr(0, kLongLineShown));
}

// Hands line on unless it is empty or too long; false when it is too long.
// The bound is on the line without its end, whichever end it has.
bool hand_on(std::string_view line, size_t number, const LineHandler &handle) {
  std::string_view text = strip_line_end(line);
  if (text.size() > kMaxLineLength) {
    report_too_long(number, line);
    return false;
  }
  if (!text.empty()) handle(text, number);
  return true;
}

// The lines of standard input, through one buffer that holds the longest
// line and its line end, CR LF. A buffer full without a line feed is a line
// too long: it is reported and the rest of it, up to its line feed, is read
// and dropped in the same buffer.
bool read_standard_input(const LineHandler &handle) {
  std::vector<char> buffer(kMaxLineLength + 2);
  char *data = buffer.data();
  size_t used = 0;
  size_t number = 1;
  bool all_taken = true;
  bool skipping = false;  // inside a line too long, up to its line feed
  for (;;) {
    size_t start = 0;
    while (const void *feed = std::memchr(data + start, '\n', used - start)) {
      size_t end = static_cast<const char *>(feed) - data;
      if (!skipping) all_taken = hand_on(std::string_view(data + start, end - start), number, handle) && all_taken;
      skipping = false;
      ++number;
      start = end + 1;
    }
    if (skipping) start = used;
    used -= start;
    std::memmove(data, data + start, used);
    if (used == buffer.size()) {
      report_too_long(number, std::string_view(data, used));
      all_taken = false;
      skipping = true;
      used = 0;
    }
    flush_out();  // what the lines so far gave, before the wait for more
    ssize_t got = read(STDIN_FILENO, data + used, buffer.size() - used);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      std::fprintf(stderr, "zu: cannot read standard input: %s\n", std::strerror(errno));
      return false;
    }
    if (got == 0) break;
    used += static_cast<size_t>(got);
  }
  if (used > 0 && !skipping) all_taken = hand_on(std::string_view(data, used), number, handle) && all_taken;
  return all_taken;
}

}  // namespace

bool for_each_input_line(const std::vector<std::string_view> &operands, const LineHandler &handle) {
  if (operands.empty()) return read_standard_input(handle);
  bool all_taken = true;
  for (size_t i = 0; i < operands.size(); ++i) all_taken = hand_on(operands[i], i + 1, handle) && all_taken;
  return all_taken;
}

int handle_input_lines(const std::vector<std::string_view> &operands,
                       const std::function<bool(std::string_view line, size_t number)> &handle) {
  bool all_handled = true;
  bool all_read = for_each_input_line(
      operands, [&](std::string_view line, size_t number) { all_handled = handle(line, number) && all_handled; });
  return all_read && all_handled ? kExitOk : kExitBadInput;
}

void report_bad_line(size_t number, std::string_view reason, std::string_view input, const Json &more) {
  Json error = Json::object();
  error["line"] = number;
  error["error"] = reason;
  for (const auto &[key, value] : more.items()) error[key] = value;
  error["input"] = text_to_json(input);
  flush_out();
  std::fprintf(stderr, "%s\n", json_line(error).c_str());
}

msg_ptr parse_input_line(std::string_view line, size_t number) {
  if (line.find('\0') != std::string_view::npos) {
    report_bad_line(number, "the line holds a NUL, which ends a protocol line", line);
    return nullptr;
  }
  std::string text(line);
  errno = 0;
  msg_ptr msg(zu_msg_parse(text.c_str()));
  // The parser gives no record, or one without its copies, when memory
  // runs out: never a record to print as if it were the line's.
  if (msg ? msg->prefix == nullptr || msg->params == nullptr : errno == ENOMEM) out_of_memory();
  if (!msg) report_bad_line(number, "no known keyword", line);
  return msg;
}

}  // namespace zu::tool
