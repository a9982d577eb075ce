#include "log_filter.h"

#include <fnmatch.h>

#include <algorithm>
#include <charconv>

#include "entry.h"
#include "message_type.h"

namespace zu::tool {
namespace {

// The year taken for a time that shows none, the same for a moment and
// the times it is compared with.
constexpr int64_t kAnyYear = 2001;

bool matches(const std::vector<std::string> &patterns, std::string_view text) {
  if (patterns.empty()) return true;
  const std::string name(text);
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string &pattern) { return fnmatch(pattern.c_str(), name.c_str(), 0) == 0; });
}

// "HH:MM", "HH:MM:SS" or "HH:MM:SS.fff" at the start of text, as seconds of
// the day; the rest of text must be empty or, when trailing is allowed,
// anything after a blank.
std::optional<double> time_of_day(std::string_view text, bool trailing) {
  int part[3] = {0, 0, 0};
  size_t at = 0;
  int parts = 0;
  for (; parts < 3; ++parts) {
    if (parts > 0) {
      if (at >= text.size() || text[at] != ':') break;
      ++at;
    }
    const char *begin = text.data() + at;
    auto [end, error] = std::from_chars(begin, text.data() + text.size(), part[parts]);
    if (error != std::errc() || end - begin != 2) return std::nullopt;
    at += 2;
  }
  if (parts < 2 || part[0] > 23 || part[1] > 59 || part[2] > 60) return std::nullopt;
  double seconds = part[0] * 3600 + part[1] * 60 + part[2];
  if (parts == 3 && at < text.size() && text[at] == '.') {
    double scale = 0.1;
    for (++at; at < text.size() && text[at] >= '0' && text[at] <= '9'; ++at, scale /= 10) seconds += (text[at] - '0') * scale;
  }
  if (at < text.size() && !(trailing && text[at] == ' ')) return std::nullopt;
  return seconds;
}

// The time of day in a time as the log shows it: behind its date.
std::optional<double> time_of_day_in(std::string_view time) {
  const size_t blank = time.find(' ');
  if (blank == std::string_view::npos) return std::nullopt;
  return time_of_day(time.substr(blank + 1), true);
}

bool has_year(std::string_view time) { return time.size() > 4 && time[4] == '-'; }

// Where the message's time stands against moment: -1 before, 0 at, 1
// after; none when the two cannot be compared.
std::optional<int> compare(std::string_view time, const LogMoment &moment) {
  double seconds = 0;
  if (moment.time_of_day) {
    const std::optional<double> of_day = time_of_day_in(time);
    if (!of_day) return std::nullopt;
    seconds = *of_day;
  } else {
    // A moment without a year is compared within the year.
    if (has_year(time) && !moment.has_year) time.remove_prefix(5);
    logread::LogTime read;
    if (!logread::read_time(time, kAnyYear, read)) return std::nullopt;
    seconds = read.seconds;
  }
  return seconds < moment.seconds ? -1 : (seconds > moment.seconds ? 1 : 0);
}

}  // namespace

std::optional<LogMoment> log_moment(std::string_view text) {
  if (std::optional<double> of_day = time_of_day(text, false)) return LogMoment{true, false, *of_day};
  logread::LogTime read;
  if (!logread::read_time(text, kAnyYear, read)) return std::nullopt;
  return LogMoment{false, has_year(text), read.seconds};
}

bool MessageFilter::selects_time(std::string_view time) const {
  if (since) {
    const std::optional<int> against = compare(time, *since);
    if (!against || *against < 0) return false;
  }
  if (until) {
    const std::optional<int> against = compare(time, *until);
    if (!against || *against > 0) return false;
  }
  return true;
}

bool MessageFilter::selects(const logread::LogMessage &message) const {
  if (!pids.empty() && std::find(pids.begin(), pids.end(), message.pid) == pids.end()) return false;
  if (!directions.empty() && std::find(directions.begin(), directions.end(), message.direction) == directions.end())
    return false;
  if (!channels.empty() && !(message.channel && matches(channels, *message.channel))) return false;
  if (!types.empty() && !(message.record && matches(types, type_info(message.record->type).enumerator))) return false;
  return selects_time(message.time);
}

void FilterSink::message(const logread::LogMessage &message) {
  if (filter_.selects(message)) ForwardingSink::message(message);
}

void FilterSink::notice(const logread::LogNotice &notice) {
  if (filter_.selects_time(notice.time)) ForwardingSink::notice(notice);
}

}  // namespace zu::tool
