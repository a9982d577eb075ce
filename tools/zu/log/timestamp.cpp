#include "timestamp.h"

#include <sys/stat.h>

#include <chrono>
#include <ctime>

#include "entry.h"

namespace zu::tool {
namespace {

constexpr int64_t kMicrosPerSecond = 1000000;

// A walk over the time's text.
struct Cursor {
  std::string_view text;
  size_t at = 0;

  bool done() const { return at == text.size(); }
  bool take(char c) {
    if (at >= text.size() || text[at] != c) return false;
    ++at;
    return true;
  }
  // digits exactly, or up to digits when up_to; none read is false.
  bool number(size_t digits, int64_t &value, bool up_to = false) {
    size_t start = at;
    value = 0;
    while (at < text.size() && at - start < digits && text[at] >= '0' && text[at] <= '9')
      value = value * 10 + (text[at++] - '0');
    return at > start && (up_to || at - start == digits);
  }
};

// ".fff", ".ffffff" or ".fffffffff" in microseconds; whole says it shows none.
bool fraction(Cursor &time, int64_t &micros, bool &whole) {
  micros = 0;
  whole = !time.take('.');
  if (whole) return true;
  size_t start = time.at;
  int64_t digits = 0;
  if (!time.number(9, digits, true)) return false;
  size_t count = time.at - start;
  if (count != 3 && count != 6 && count != 9) return false;
  for (size_t i = count; i < 6; ++i) digits *= 10;
  for (size_t i = 6; i < count; ++i) digits /= 10;
  micros = digits;
  return true;
}

// " +hhmm" or " -hhmm" in seconds east of UTC.
bool zone(Cursor &time, std::optional<int64_t> &offset) {
  offset.reset();
  if (time.done()) return true;
  int64_t sign = 0, hhmm = 0;
  if (!time.take(' ')) return false;
  if (time.take('+')) {
    sign = 1;
  } else if (time.take('-')) {
    sign = -1;
  } else {
    return false;
  }
  if (!time.number(4, hhmm) || hhmm % 100 >= 60) return false;
  offset = sign * (hhmm / 100 * 3600 + hhmm % 100 * 60);
  return true;
}

TsQuality weakest(TsQuality a, TsQuality b) { return a > b ? a : b; }

}  // namespace

std::string_view quality_name(TsQuality quality) {
  switch (quality) {
    case TsQuality::kExact: return "exact";
    case TsQuality::kZoneAssumed: return "zone_assumed";
    case TsQuality::kYearInferred: return "year_inferred";
    case TsQuality::kSecondsOnly: return "seconds_only";
    case TsQuality::kNone: break;
  }
  return "none";
}

TimestampClock::TimestampClock(int64_t modified_micros) {
  std::time_t seconds = static_cast<std::time_t>(modified_micros / kMicrosPerSecond);
  std::tm utc{};
  gmtime_r(&seconds, &utc);
  modified_year_ = utc.tm_year + 1900;
  modified_month_ = utc.tm_mon + 1;
}

Timestamp TimestampClock::read(std::string_view text) {
  // Lines come in bursts of one time; reading a time again changes nothing
  // and gives what it gave.
  if (read_any_ && text == last_text_) return last_;
  last_ = read_anew(text);
  last_text_.assign(text);
  read_any_ = true;
  return last_;
}

Timestamp TimestampClock::read_anew(std::string_view text) {
  Cursor time{text};
  int64_t first = 0;
  if (!time.number(12, first, true)) return {};
  const size_t first_digits = time.at;
  int64_t micros = 0;
  bool whole = false;
  std::optional<int64_t> offset;
  TsQuality quality = TsQuality::kExact;
  int64_t seconds = 0;
  std::string_view layout;
  if (time.done() || text[time.at] == '.' || text[time.at] == ' ') {  // epoch seconds
    if (!fraction(time, micros, whole) || !zone(time, offset) || !time.done()) return {};
    seconds = first;
    layout = "epoch";
  } else {
    int64_t year = 0, month = first, day = 0, hour = 0, minute = 0, second = 0;
    const bool dated = first_digits == 4;
    if (dated) {
      year = first;
      if (!time.take('-') || !time.number(2, month)) return {};
    } else if (first_digits != 2) {
      return {};
    }
    if (!time.take('-') || !time.number(2, day) || !time.take(' ') || !time.number(2, hour) || !time.take(':') ||
        !time.number(2, minute) || !time.take(':') || !time.number(2, second) || month < 1 || month > 12 ||
        day < 1 || day > 31 || hour > 23 || minute > 59 || second > 60)
      return {};
    if (!fraction(time, micros, whole) || !zone(time, offset) || !time.done()) return {};
    if (dated) {
      year_ = year;
      layout = "year";
    } else {
      if (!year_) year_ = month > modified_month_ ? modified_year_ - 1 : modified_year_;
      if (last_month_ == 12 && month == 1) ++*year_;
      year = *year_;
      quality = TsQuality::kYearInferred;
      layout = whole ? "seconds" : "month_day";
    }
    last_month_ = month;
    if (!offset) quality = weakest(quality, TsQuality::kZoneAssumed);
    seconds = logread::days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second -
              offset.value_or(0);
  }
  if (whole) quality = TsQuality::kSecondsOnly;
  if (!shaped_) {
    shape_ = {layout, offset.has_value()};
    shaped_ = true;
  }
  return {seconds * kMicrosPerSecond + micros, quality};
}

int64_t modified_micros_of(const std::string &path) {
  struct stat status {};
  if (path != "-" && stat(path.c_str(), &status) == 0)
    return static_cast<int64_t>(status.st_mtim.tv_sec) * kMicrosPerSecond + status.st_mtim.tv_nsec / 1000;
  return std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::system_clock::now().time_since_epoch())
      .count();
}

}  // namespace zu::tool
