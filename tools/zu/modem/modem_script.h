// The script of zu modem: one step a line, "#" starts a comment line. The
// steps, their syntax and their parsers are the table kSteps in
// modem_script.cpp; zu modem --help describes each.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "modem_pattern.h"

namespace zu::tool::modem {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::milliseconds;

enum class StepKind {
  kSend, kExpect, kWait, kNotReady, kFailWrites, kClose, kExits, kSplit, kGarbage, kReset, kStrict, kRule,
};

enum class RuleKind { kOn, kEvery, kAfter };

struct Rule {
  RuleKind kind = RuleKind::kOn;
  size_t line_number = 0;
  std::string pattern_text;  // on: PATTERN as written
  Pattern pattern;           // on
  Template line;             // the line it sends
  Duration delay{};          // on: after D; every, after: D
};

struct Step {
  StepKind kind = StepKind::kClose;
  size_t line_number = 0;
  std::string text;                // send, split: the line as written; expect: the pattern as written
  Pattern pattern;                 // expect
  Template line;                   // send, split
  std::optional<Duration> within;  // expect
  Duration duration{};             // wait, not-ready, reset
  unsigned count = 0;              // fail-writes, split
  int error = 0;                   // fail-writes: the errno value
  int status = 0;                  // exits
  std::string bytes;               // garbage
  Rule rule;                       // on, every, after
};

// A duration as the script and --timeout write it: a number of "ms" or "s".
std::optional<Duration> parse_duration(std::string_view text);
// The duration as parse_duration reads it: "200ms", "2s", "1500ms".
std::string duration_text(Duration duration);

// The steps of script; false with "line N: reason" in error.
bool parse_script(std::string_view script, std::vector<Step> &steps, std::string &error);

// The errno value of a name ("EIO") or a number; the name of a value
// ("EIO", or the number when it has none here).
std::optional<int> errno_named(std::string_view name);
std::string errno_name(int error);

// bytes with every byte outside printable ASCII written as an escape
// ("\0", "\r", "\n", "\t", "\\", "\xff"): how garbage takes them.
std::string escaped(std::string_view bytes);

}  // namespace zu::tool::modem
