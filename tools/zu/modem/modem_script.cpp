#include "modem_script.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <set>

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

// The escapes of garbage and of escaped(): the letter after "\" and its byte.
constexpr char kEscapes[][2] = {{'0', '\0'}, {'r', '\r'}, {'n', '\n'}, {'t', '\t'}, {'\\', '\\'}};

// How long a reset keeps the modem not ready when the script gives no time.
constexpr Duration kResetTime{1000};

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

// Takes " KEYWORD DURATION" off the end of text when it ends so; false
// with error set when the duration does not read.
bool take_trailing_duration(std::string_view &text, std::string_view keyword, std::optional<Duration> &duration,
                            std::string &error) {
  size_t at = text.rfind(std::string(" ") + std::string(keyword) + " ");
  if (at == std::string_view::npos) return true;
  std::string_view value = trim(text.substr(at + keyword.size() + 2));
  if (value.find_first_of(" \t") != std::string_view::npos) return true;
  duration = parse_duration(value);
  if (!duration) {
    error = std::string(keyword) + " needs a duration such as 200ms or 2s, not '" + std::string(value) + "'";
    return false;
  }
  text = trim(text.substr(0, at));
  return true;
}

bool need_duration(std::string_view word, std::string_view text, Duration &duration, std::string &error) {
  std::optional<Duration> read = parse_duration(text);
  if (read) duration = *read;
  else error = std::string(word) + " needs a duration such as 200ms or 2s, not '" + std::string(text) + "'";
  return read.has_value();
}

bool need_line(std::string_view word, std::string_view text, std::string &error) {
  if (text.empty()) error = std::string(word) + " needs a line";
  return error.empty();
}

bool parse_send(std::string_view rest, Step &step, std::string &error) {
  step.text = rest;
  step.line = Template(rest);
  return need_line("send", rest, error);
}

bool parse_expect(std::string_view rest, Step &step, std::string &error) {
  if (!take_trailing_duration(rest, "within", step.within, error)) return false;
  step.text = rest;
  step.pattern = Pattern(rest);
  return need_line("expect", rest, error);
}

bool parse_wait(std::string_view rest, Step &step, std::string &error) {
  return need_duration("wait", rest, step.duration, error);
}

bool parse_not_ready(std::string_view rest, Step &step, std::string &error) {
  return need_duration("not-ready", rest, step.duration, error);
}

bool parse_fail_writes(std::string_view rest, Step &step, std::string &error) {
  std::optional<unsigned> count = parse_count(first_word(rest));
  std::optional<int> errno_value = rest.empty() ? std::optional<int>(EIO) : errno_named(first_word(rest));
  if (!count) error = "fail-writes needs a count";
  else if (!errno_value || !rest.empty()) error = "fail-writes takes a count and an error name such as EIO";
  else {
    step.count = *count;
    step.error = *errno_value;
  }
  return error.empty();
}

bool parse_nothing(std::string_view word, std::string_view rest, std::string &error) {
  if (!rest.empty()) error = std::string(word) + " takes nothing";
  return error.empty();
}

bool parse_close(std::string_view rest, Step &, std::string &error) { return parse_nothing("close", rest, error); }
bool parse_strict(std::string_view rest, Step &, std::string &error) { return parse_nothing("strict", rest, error); }

bool parse_exits(std::string_view rest, Step &step, std::string &error) {
  std::optional<unsigned> status = parse_count(rest);
  if (!status || *status > 255) error = "exits needs a status from 0 to 255";
  else step.status = static_cast<int>(*status);
  return error.empty();
}

bool parse_split(std::string_view rest, Step &step, std::string &error) {
  std::optional<unsigned> count = parse_count(first_word(rest));
  if (!count || *count < 2) {
    error = "split needs a count of reads, 2 or more, and a line";
    return false;
  }
  step.count = *count;
  step.text = rest;
  step.line = Template(rest);
  return need_line("split", rest, error);
}

bool parse_garbage(std::string_view rest, Step &step, std::string &error) {
  for (size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '\\') {
      step.bytes += rest[i];
      continue;
    }
    std::string_view escape = rest.substr(i + 1);
    unsigned value = 0;
    if (escape.size() >= 3 && escape[0] == 'x' &&
        std::from_chars(escape.data() + 1, escape.data() + 3, value, 16).ptr == escape.data() + 3) {
      step.bytes += static_cast<char>(value);
      i += 3;
      continue;
    }
    auto known = std::find_if(std::begin(kEscapes), std::end(kEscapes),
                              [&](const char *pair) { return !escape.empty() && pair[0] == escape[0]; });
    if (known == std::end(kEscapes)) {
      error = "garbage takes the escapes \\0 \\r \\n \\t \\\\ and \\xHH";
      return false;
    }
    step.bytes += (*known)[1];
    ++i;
  }
  if (step.bytes.empty()) error = "garbage needs bytes";
  return error.empty();
}

bool parse_reset(std::string_view rest, Step &step, std::string &error) {
  step.duration = kResetTime;
  return rest.empty() || need_duration("reset", rest, step.duration, error);
}

bool parse_on(std::string_view rest, Step &step, std::string &error) {
  size_t at = rest.find(" reply ");
  if (at == std::string_view::npos) {
    error = "on needs a pattern, then reply and a line: on PATTERN reply LINE [after D]";
    return false;
  }
  std::string_view reply = trim(rest.substr(at + 7));
  std::optional<Duration> delay;
  if (!take_trailing_duration(reply, "after", delay, error)) return false;
  Rule &rule = step.rule;
  rule.kind = RuleKind::kOn;
  rule.pattern_text = trim(rest.substr(0, at));
  rule.pattern = Pattern(rule.pattern_text);
  rule.line = Template(reply);
  rule.delay = delay.value_or(Duration{0});
  if (rule.pattern_text.empty() || reply.empty()) error = "on needs a pattern, then reply and a line";
  return error.empty();
}

// every D send LINE, after D send LINE.
bool parse_timed(RuleKind kind, std::string_view word, std::string_view rest, Step &step, std::string &error) {
  Rule &rule = step.rule;
  rule.kind = kind;
  if (!need_duration(word, first_word(rest), rule.delay, error)) return false;
  if (first_word(rest) != "send" || rest.empty()) {
    error = std::string(word) + " needs a duration, then send and a line: " + std::string(word) + " D send LINE";
    return false;
  }
  if (kind == RuleKind::kEvery && rule.delay.count() == 0) {
    error = "every needs a duration above 0";
    return false;
  }
  rule.line = Template(rest);
  return true;
}

bool parse_every(std::string_view rest, Step &step, std::string &error) {
  return parse_timed(RuleKind::kEvery, "every", rest, step, error);
}

bool parse_after(std::string_view rest, Step &step, std::string &error) {
  return parse_timed(RuleKind::kAfter, "after", rest, step, error);
}

// The steps of the script: the word that begins the line, what it is, and
// how the rest of the line is read.
struct StepSyntax {
  std::string_view word;
  StepKind kind;
  bool (*parse)(std::string_view rest, Step &step, std::string &error);
};
constexpr StepSyntax kSteps[] = {
    {"send", StepKind::kSend, parse_send},
    {"expect", StepKind::kExpect, parse_expect},
    {"wait", StepKind::kWait, parse_wait},
    {"not-ready", StepKind::kNotReady, parse_not_ready},
    {"fail-writes", StepKind::kFailWrites, parse_fail_writes},
    {"close", StepKind::kClose, parse_close},
    {"exits", StepKind::kExits, parse_exits},
    {"split", StepKind::kSplit, parse_split},
    {"garbage", StepKind::kGarbage, parse_garbage},
    {"reset", StepKind::kReset, parse_reset},
    {"strict", StepKind::kStrict, parse_strict},
    {"on", StepKind::kRule, parse_on},
    {"every", StepKind::kRule, parse_every},
    {"after", StepKind::kRule, parse_after},
};

bool parse_step(std::string_view line, Step &step, std::string &error) {
  std::string_view rest = line;
  std::string_view word = first_word(rest);
  for (const StepSyntax &syntax : kSteps) {
    if (syntax.word != word) continue;
    step.kind = syntax.kind;
    if (!syntax.parse(rest, step, error)) return false;
    step.rule.line_number = step.line_number;
    return true;
  }
  error = "unknown step '" + std::string(word) + "'";
  return false;
}

// A variable a line sends must be captured by a pattern on an earlier line
// (or, for a reply, by its own pattern): a name written wrong is found here.
bool check_variables(const Step &step, std::set<std::string> &captured, std::string &error) {
  std::vector<std::string> used;
  if (step.kind == StepKind::kExpect) {
    for (const std::string &name : step.pattern.names()) captured.insert(name);
  } else if (step.kind == StepKind::kRule) {
    for (const std::string &name : step.rule.pattern.names()) captured.insert(name);
    used = step.rule.line.names();
  } else if (step.kind == StepKind::kSend || step.kind == StepKind::kSplit) {
    used = step.line.names();
  }
  for (const std::string &name : used) {
    if (captured.count(name) == 0) {
      error = "{" + name + "} is captured by no pattern before it";
      return false;
    }
  }
  return true;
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
  std::set<std::string> captured;
  while (!script.empty()) {
    size_t end = script.find('\n');
    std::string_view line = trim(script.substr(0, end));
    script = end == std::string_view::npos ? std::string_view{} : script.substr(end + 1);
    ++number;
    if (line.empty() || line.front() == '#') continue;
    Step step;
    step.line_number = number;
    std::string reason;
    if (!parse_step(line, step, reason) || !check_variables(step, captured, reason)) {
      error = "line " + std::to_string(number) + ": " + reason;
      return false;
    }
    steps.push_back(std::move(step));
  }
  return true;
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

std::string escaped(std::string_view bytes) {
  std::string text;
  for (char c : bytes) {
    auto known = std::find_if(std::begin(kEscapes), std::end(kEscapes), [&](const char *pair) { return pair[1] == c; });
    auto byte = static_cast<unsigned char>(c);
    if (known != std::end(kEscapes)) {
      text += '\\';
      text += (*known)[0];
    } else if (byte < 0x20 || byte >= 0x7f) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02x", byte);
      text += hex;
    } else {
      text += c;
    }
  }
  return text;
}

}  // namespace zu::tool::modem
