/*
 * Reports finished suite results in one pass over the vector: its size gives the plan, and a
 * status other than 0 alone makes a test "not ok", whatever its message holds.
 */
#include "modem_tap.h"

#include <string_view>

namespace zu::tool::modem {
namespace {

// A YAML scalar in single quotes, each quote doubled.
std::string quoted(std::string_view text) {
  // For example, it's comes out as 'it''s', so a quote in a message cannot end the scalar early.
  std::string out = "'";
  for (char c : text) out += c == '\'' ? std::string("''") : std::string(1, c);
  return out + "'";
}

}  // namespace

void write_tap(FILE *out, const std::vector<TestResult> &results) {
  std::fprintf(out, "TAP version 13\n1..%zu\n", results.size());
  for (size_t i = 0; i < results.size(); ++i) {
    const TestResult &result = results[i];
    if (result.status == 0) {
      std::fprintf(out, "ok %zu - %s\n", i + 1, result.name.c_str());
      continue;
    }
    std::fprintf(out, "not ok %zu - %s\n  ---\n  message: %s\n  status: %d\n  script: %s\n  ...\n", i + 1,
                 result.name.c_str(), quoted(result.message).c_str(), result.status, quoted(result.path).c_str());
  }
}

}  // namespace zu::tool::modem
