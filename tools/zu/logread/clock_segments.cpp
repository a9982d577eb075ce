#include "clock_segments.h"

#include <algorithm>

namespace zu::logread {
namespace {

// A time earlier than the latest by more than this is a clock gone back;
// logcat's merge of its buffers can put entries a little out of order.
constexpr double kClockSlack = 1.0;

}  // namespace

void ClockSegments::start() {
  ++segment_;
  last_time_.clear();
  last_seconds_.reset();
  last_month_ = 0;
}

bool ClockSegments::read(const LogEntry &entry) {
  // Entries come in bursts of one time: read each time once. (Times that
  // differ mostly differ in their last digit, compared first where there
  // is one: a segment begun has no last time.)
  if (timed_ && entry.time.size() == last_time_.size() &&
      (entry.time.empty() || entry.time.back() == last_time_.back()) && entry.time == last_time_)
    return false;
  last_time_.assign(entry.time);
  timed_ = !entry.time.empty() && read_time(entry.time, year_, time_);
  if (!timed_) return false;
  if (!time_.dated && last_month_ == 12 && time_.month == 1) {  // a new year
    ++year_;
    read_time(entry.time, year_, time_);
  }
  bool went_back = last_seconds_ && time_.seconds < *last_seconds_ - kClockSlack;
  if (went_back) start();
  if (!last_seconds_ || time_.seconds > *last_seconds_) last_seconds_ = time_.seconds;
  if (!time_.dated) last_month_ = time_.month;
  return went_back;
}

bool ClockSegments::buffer_begins(std::string_view buffer) {
  // logcat names each buffer once as it starts; naming one again, it has
  // started anew.
  bool again = std::find(buffers_.begin(), buffers_.end(), buffer) != buffers_.end();
  if (again) {
    buffers_.clear();
    start();
  }
  buffers_.emplace_back(buffer);
  return again;
}

void ClockSegments::start_section() {
  buffers_.clear();
  start();
}

}  // namespace zu::logread
