// The clock segments of one file: times are comparable, and commands
// paired with answers, only within one. A segment starts where the clock
// goes back, where logcat names a buffer a second time (the log has begun
// anew), and at each section of a bug report.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "entry.h"

namespace zu::logread {

class ClockSegments {
 public:
  // The segment being read: 0, 1, ... within the file.
  size_t segment() const { return segment_; }
  // The time of the entry read last in seconds on the file's clock; none
  // when it showed no time the reader reads.
  std::optional<double> seconds() const { return timed_ ? std::optional<double>(time_.seconds) : std::nullopt; }

  // Reads the entry's time. True when the clock has gone back, which has
  // started a segment.
  bool read(const LogEntry &entry);
  // The buffer of a "beginning of" divider. True when logcat names it a
  // second time, which has started a segment.
  bool buffer_begins(std::string_view buffer);
  // Starts the segment of a section of a bug report, whose buffers begin
  // afresh.
  void start_section();

 private:
  void start();

  size_t segment_ = 0;
  std::optional<double> last_seconds_;
  int64_t year_ = 2000;  // the year of times that show none, counted on at each December-January turn
  int64_t last_month_ = 0;
  std::vector<std::string> buffers_;  // the buffers whose "beginning of" divider has been seen
  std::string last_time_;             // the text of time_
  LogTime time_;
  bool timed_ = false;
};

}  // namespace zu::logread
