#include "input.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "json_text.h"

namespace zu::tool {
namespace {

std::string_view strip_line_end(std::string_view line) {
  if (line.ends_with('\n')) line.remove_suffix(1);
  if (line.ends_with('\r')) line.remove_suffix(1);
  return line;
}

}  // namespace

void for_each_input_line(const std::vector<std::string_view> &operands,
                         const std::function<void(std::string_view line, size_t number)> &handle) {
  auto handle_one = [&](std::string_view line, size_t number) {
    line = strip_line_end(line);
    if (!line.empty()) handle(line, number);
  };
  if (!operands.empty()) {
    for (size_t i = 0; i < operands.size(); ++i) handle_one(operands[i], i + 1);
    return;
  }
  std::string line;
  for (size_t number = 1; std::getline(std::cin, line); ++number) handle_one(line, number);
}

void report_bad_line(size_t number, std::string_view reason, std::string_view input, const Json &more) {
  Json error = Json::object();
  error["line"] = number;
  error["error"] = reason;
  for (const auto &[key, value] : more.items()) error[key] = value;
  error["input"] = text_to_json(input);
  std::fprintf(stderr, "%s\n", json_line(error).c_str());
}

msg_ptr parse_input_line(std::string_view line, size_t number) {
  if (line.find('\0') != std::string_view::npos) {
    report_bad_line(number, "the line holds a NUL, which ends a protocol line", line);
    return nullptr;
  }
  std::string text(line);
  msg_ptr msg(zu_msg_parse(text.c_str()));
  if (!msg) report_bad_line(number, "no known keyword", line);
  return msg;
}

}  // namespace zu::tool
