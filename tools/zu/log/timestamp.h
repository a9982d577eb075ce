// The time of a log line in UTC microseconds, from the text the log shows.
//
// Rules, one capture read in order:
//   - epoch seconds ("1773480413.015") are UTC: exact;
//   - a time with its year and zone ("2026-03-14 09:26:53.015 +0100") is
//     exact, the zone's offset taken off;
//   - a time with its year and no zone is taken as UTC: zone_assumed;
//   - a time without its year ("03-14 09:26:53.015") takes the year of the
//     last time of the capture that showed one; before any, the year the
//     caller gives (zu log gives the year in which the input was last
//     modified, or the year before when the first such time's month is
//     later than that modification's); at a turn from December to January
//     the year goes on by one. Also taken as UTC: year_inferred;
//   - a time in whole seconds (the host's liblog layout) is seconds_only,
//     whatever else it shows;
//   - no time, or one in no layout of the log: none, and no ts.
// The quality is the weakest of those that apply.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zu::tool {

enum class TsQuality { kExact, kZoneAssumed, kYearInferred, kSecondsOnly, kNone };

// "exact", "zone_assumed", "year_inferred", "seconds_only", "none".
std::string_view quality_name(TsQuality quality);

struct Timestamp {
  std::optional<int64_t> micros;  // since 1970 UTC
  TsQuality quality = TsQuality::kNone;
};

// How a capture shows its times, for its row in captures: "month_day",
// "year", "epoch", "seconds" (whole seconds, no year), "none", with "+zone"
// behind it when the times show their zone.
struct TimeShape {
  std::string_view layout = "none";
  bool zone = false;
};

class TimestampClock {
 public:
  // modified_micros: when the input was last modified (or read, when it is
  // a stream), for the year of times that show none.
  explicit TimestampClock(int64_t modified_micros);

  // The time of the next line of the capture that shows time.
  Timestamp read(std::string_view time);
  // The shape of the first time read.
  const TimeShape &shape() const { return shape_; }

 private:
  Timestamp read_anew(std::string_view time);

  int64_t modified_year_;
  int64_t modified_month_;
  std::optional<int64_t> year_;  // the year of undated times from here on
  int64_t last_month_ = 0;
  TimeShape shape_;
  bool shaped_ = false;
  bool read_any_ = false;
  std::string last_text_;  // the time read last, and what it gave
  Timestamp last_;
};

// When the file at path was last modified, in microseconds since 1970;
// now, for "-" or a path that cannot be read.
int64_t modified_micros_of(const std::string &path);

}  // namespace zu::tool
