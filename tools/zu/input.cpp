#include "input.h"

#include <cstdio>
#include <iostream>
#include <string>

#include "record_json.h"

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

void report_bad_line(size_t number, std::string_view reason, std::string_view input) {
  Json error = Json::object();
  error["line"] = number;
  error["error"] = reason;
  error["input"] = input;
  std::fprintf(stderr, "%s\n", json_line(error).c_str());
}

}  // namespace zu::tool
