// The ts of a log line: every layout of the time that logcat writes,
// formatted by liblog's own formatter in a zone an hour east of UTC, read
// back by the reader and turned into UTC microseconds.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "logcat_format.h"
#include "reader.h"
#include "stream.h"
#include "timestamp.h"

namespace zu::tool {
namespace {

constexpr int64_t kSeconds = 1773480413;  // 2026-03-14 09:26:53 UTC
constexpr int32_t kNanos = 15123456;
constexpr int64_t kMicros = kSeconds * 1000000 + kNanos / 1000;
constexpr int64_t kHour = 3600LL * 1000000;
constexpr int64_t kModified = (kSeconds + 86400 * 30) * 1000000LL;  // a month later

// The times of the library's messages in text.
class Times : public logread::LogSink {
 public:
  void message(const logread::LogMessage &message) override { shown.emplace_back(message.time); }
  std::vector<std::string> shown;
};

std::string time_of(const std::string &text) {
  Times times;
  logread::LogReader reader(times, "capture.txt");
  logread::LogStream stream(reader);
  stream.write(text);
  stream.end();
  return times.shown.empty() ? "" : times.shown[0];
}

struct LayoutCase {
  std::initializer_list<const char *> modifiers;
  TsQuality quality;
  bool zone_shown;      // else the local time is taken for UTC: an hour late
  int64_t precision;    // microseconds the text keeps
};

TEST(Timestamp, EveryLayoutOfLogcatGivesItsUtcTime) {
  setenv("TZ", "XYZ-1", 1);  // an hour east of UTC, no daylight saving
  tzset();
  const LayoutCase cases[] = {
      {{"threadtime"}, TsQuality::kYearInferred, false, 1000},
      {{"time"}, TsQuality::kYearInferred, false, 1000},
      {{"long"}, TsQuality::kYearInferred, false, 1000},
      {{"usec"}, TsQuality::kYearInferred, false, 1},
      {{"nsec"}, TsQuality::kYearInferred, false, 1},
      {{"zone"}, TsQuality::kYearInferred, true, 1000},
      {{"year"}, TsQuality::kZoneAssumed, false, 1000},
      {{"year", "usec"}, TsQuality::kZoneAssumed, false, 1},
      {{"year", "zone"}, TsQuality::kExact, true, 1000},
      {{"year", "nsec", "zone"}, TsQuality::kExact, true, 1},
      {{"epoch"}, TsQuality::kExact, true, 1000},
      {{"epoch", "usec"}, TsQuality::kExact, true, 1},
      {{"epoch", "zone"}, TsQuality::kExact, true, 1000},
      {{"brief"}, TsQuality::kNone, true, 0},
  };
  for (const LayoutCase &layout : cases) {
    capture::LogcatFormat format;
    std::string names;
    for (const char *name : layout.modifiers) {
      ASSERT_TRUE(format.add(name)) << name;
      names += std::string(name) + " ";
    }
    const std::string text = format.format(4, "[duri_va]", "[MDLK][PS1:1] zu_mdlk_write end, ret:14, buf:[zusimimsi:1,0](14)",
                                           kSeconds, kNanos);
    SCOPED_TRACE(names + text);
    TimestampClock clock(kModified);
    const std::string time = time_of(text);
    const Timestamp ts = time.empty() ? Timestamp{} : clock.read(time);
    EXPECT_EQ(ts.quality, layout.quality) << quality_name(ts.quality);
    if (layout.quality == TsQuality::kNone) {
      EXPECT_FALSE(ts.micros);
      continue;
    }
    ASSERT_TRUE(ts.micros);
    const int64_t expected = kMicros / layout.precision * layout.precision + (layout.zone_shown ? 0 : kHour);
    EXPECT_EQ(*ts.micros, expected);
  }
}

TEST(Timestamp, HostLayoutShowsWholeSeconds) {
  TimestampClock clock(kModified);
  const Timestamp ts = clock.read("03-14 09:26:53");
  EXPECT_EQ(ts.quality, TsQuality::kSecondsOnly);
  EXPECT_EQ(ts.micros, kSeconds * 1000000);
}

// A year is taken from the modification time, the year before for months
// after it, and goes on at a new year; a time that shows its year sets it.
TEST(Timestamp, TheYearComesFromTheFileThenFromTheCapture) {
  struct Step {
    const char *time;
    const char *utc;
  };
  const int64_t january_2027 = 1798848000LL * 1000000;  // 2027-01-02 UTC
  const Step steps[] = {
      {"12-31 23:59:59.500", "2026-12-31 23:59:59"},
      {"01-01 00:00:01.000", "2027-01-01 00:00:01"},
      {"2030-06-01 12:00:00.000", "2030-06-01 12:00:00"},
      {"06-02 12:00:00.000", "2030-06-02 12:00:00"},
  };
  TimestampClock clock(january_2027);
  for (const Step &step : steps) {
    const Timestamp ts = clock.read(step.time);
    ASSERT_TRUE(ts.micros) << step.time;
    std::time_t seconds = static_cast<std::time_t>(*ts.micros / 1000000);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char shown[32];
    std::strftime(shown, sizeof shown, "%Y-%m-%d %H:%M:%S", &utc);
    EXPECT_STREQ(shown, step.utc) << step.time;
  }
}

TEST(Timestamp, TextInNoLayoutOfTheLogHasNone) {
  for (const char *text : {"", "03-14", "13-01 00:00:00.000", "03-14 09:26:53.01", "2026-03-14 09:26:53.015 +01",
                           "03-14 09:26:53.015 UTC", "monotonic"}) {
    TimestampClock clock(kModified);
    EXPECT_EQ(clock.read(text).quality, TsQuality::kNone) << text;
  }
}

}  // namespace
}  // namespace zu::tool
