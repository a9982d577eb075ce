#include "modem_script.h"

#include <cerrno>
#include <charconv>
#include <cmath>

namespace zu::tool::modem {
namespace {

// The errors a write on a device can end with, by name.
struct NamedError {
  std::string_view name;
  int value;
};
constexpr NamedError kErrors[] = {
    {"EIO", EIO},       {"EAGAIN", EAGAIN}, {"EINTR", EINTR},         {"EPIPE", EPIPE},
    {"ENOSPC", ENOSPC}, {"ENXIO", ENXIO},   {"ENODEV", ENODEV},       {"EBUSY", EBUSY},
    {"ENOMEM", ENOMEM}, {"EFAULT", EFAULT}, {"ETIMEDOUT", ETIMEDOUT}, {"ECONNRESET", ECONNRESET},
};

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// Splits "word rest" at the first blank; rest keeps its inner blanks.
std::string_view first_word(std::string_view &text) {
  size_t end = text.find_first_of(" \t");
  std::string_view word = text.substr(0, end);
  text = end == std::string_view::npos ? std::string_view{} : trim(text.substr(end));
  return word;
}

std::optional<unsigned> parse_count(std::string_view text) {
  unsigned value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

bool parse_step(std::string_view line, Step &step, std::string &error) {
  std::string_view rest = line;
  std::string_view word = first_word(rest);
  // send and expect take the rest of the line, inner blanks and all.
  if (word == "send" || word == "expect") {
    step.kind = word == "send" ? StepKind::kSend : StepKind::kExpect;
    step.text = rest;
    if (step.text.empty()) error = std::string(word) + " needs a line";
  } else if (word == "wait" || word == "not-ready") {
    step.kind = word == "wait" ? StepKind::kWait : StepKind::kNotReady;
    std::optional<Duration> duration = parse_duration(rest);
    if (duration) step.duration = *duration;
    else error = std::string(word) + " needs a duration such as 200ms or 2s, not '" + std::string(rest) + "'";
  } else if (word == "fail-writes") {
    step.kind = StepKind::kFailWrites;
    std::optional<unsigned> count = parse_count(first_word(rest));
    std::optional<int> errno_value = rest.empty() ? std::optional<int>(EIO) : errno_named(first_word(rest));
    if (!count) error = "fail-writes needs a count";
    else if (!errno_value || !rest.empty()) error = "fail-writes takes a count and an error name such as EIO";
    else {
      step.count = *count;
      step.error = *errno_value;
    }
  } else if (word == "close") {
    step.kind = StepKind::kClose;
    if (!rest.empty()) error = "close takes nothing";
  } else {
    error = "unknown step '" + std::string(word) + "'";
  }
  return error.empty();
}

}  // namespace

std::optional<Duration> parse_duration(std::string_view text) {
  double number = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number, std::chars_format::fixed);
  if (error != std::errc() || !std::isfinite(number) || number < 0) return std::nullopt;
  std::string_view unit(end, static_cast<size_t>(text.data() + text.size() - end));
  double ms = unit == "ms" ? number : unit == "s" ? number * 1000 : -1;
  if (ms < 0 || ms > 1e12) return std::nullopt;
  return Duration(static_cast<Duration::rep>(std::llround(ms)));
}

std::string duration_text(Duration duration) {
  long long ms = duration.count();
  return ms % 1000 == 0 ? std::to_string(ms / 1000) + "s" : std::to_string(ms) + "ms";
}

bool parse_script(std::string_view script, std::vector<Step> &steps, std::string &error) {
  size_t number = 0;
  while (!script.empty()) {
    size_t end = script.find('\n');
    std::string_view line = trim(script.substr(0, end));
    script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    Step step{StepKind::kClose, number, {}, {}, 0, 0};
    std::string reason;
    if (!parse_step(line, step, reason)) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
}

bool line_matches(std::string_view pattern, std::string_view line) {
  if (!pattern.empty() && pattern.back() == '*') return line.starts_with(pattern.substr(0, pattern.size() - 1));
  return line == pattern;
}

std::optional<int> errno_named(std::string_view name) {
  for (const NamedError &known : kErrors) {
    if (known.name == name) return known.value;
  }
  std::optional<unsigned> number = parse_count(name);
  if (number && *number > 0 && *number < 4096) return static_cast<int>(*number);
  return std::nullopt;
}

std::string errno_name(int error) {
  for (const NamedError &known : kErrors) {
    if (known.value == error) return std::string(known.name);
  }
  return std::to_string(error);
}

}  // namespace zu::tool::modem
