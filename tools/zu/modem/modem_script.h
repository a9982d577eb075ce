// The script of zu modem: one step a line, "#" starts a comment line.
//
//   send LINE              the modem sends LINE to the daemon
//   expect LINE            the next line the daemon writes is LINE; a
//                          trailing "*" matches any rest
//   wait DURATION          200ms, 2s, 1.5s
//   not-ready DURATION     the modem-state query answers "not ready" so long
//   fail-writes N [ERRNO]  the daemon's next N writes fail (EIO by default)
//   close                  the modem goes away: the daemon's reads see the end
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zu::tool::modem {

using Clock = std::chrono::steady_clock;
using Duration = std::chrono::milliseconds;

enum class StepKind { kSend, kExpect, kWait, kNotReady, kFailWrites, kClose };

struct Step {
  StepKind kind;
  size_t line_number;
  std::string text;      // send: the line; expect: the pattern
  Duration duration{};   // wait, not-ready
  unsigned count = 0;    // fail-writes
  int error = 0;         // fail-writes: the errno value
};

// A duration as the script and --timeout write it: a number of "ms" or "s".
std::optional<Duration> parse_duration(std::string_view text);
// The duration as parse_duration reads it: "200ms", "2s", "1500ms".
std::string duration_text(Duration duration);

// The steps of script; false with "line N: reason" in error.
bool parse_script(std::string_view script, std::vector<Step> &steps, std::string &error);

// Whether line is what pattern expects: the same text, or, for a pattern
// that ends in "*", a line that begins with the rest of it.
bool line_matches(std::string_view pattern, std::string_view line);

// The errno value of a name ("EIO") or a number; the name of a value
// ("EIO", or the number when it has none here).
std::optional<int> errno_named(std::string_view name);
std::string errno_name(int error);

}  // namespace zu::tool::modem
