// zu log's selection of messages: --pid, --channel, --type, --direction,
// --since and --until, as a sink that hands what it selects to another.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "sink.h"

namespace zu::tool {

// A moment of the log, as given to --since or --until: a time of day
// ("09:26:53", "09:26", "09:26:53.250"), matched against the time of day of
// each entry, or a time as the log shows it ("03-14 09:26:53.015", with a
// year, or epoch seconds), matched against the whole time.
struct LogMoment {
  bool time_of_day = false;
  bool has_year = false;
  double seconds = 0;
};

// Reads text as a moment; none when it is not one.
std::optional<LogMoment> log_moment(std::string_view text);

// What selects a message: each list holds alternatives (a message passes
// when it matches one, or when the list is empty); channel and type names
// may hold "*" patterns. A message whose time cannot be compared with a
// moment given is left out.
struct MessageFilter {
  std::vector<int64_t> pids;
  std::vector<std::string> channels;
  std::vector<std::string> types;
  std::vector<logread::Direction> directions;
  std::optional<LogMoment> since;
  std::optional<LogMoment> until;

  bool selects(const logread::LogMessage &message) const;
  // For a warning of the library, which names no process: the time only.
  bool selects_time(std::string_view time) const;
};

// Hands on the messages and notices that filter selects, and every segment
// and unreadable line; next stays the caller's.
class FilterSink : public logread::ForwardingSink {
 public:
  FilterSink(MessageFilter filter, logread::LogSink &next) : ForwardingSink(next), filter_(std::move(filter)) {}
  void message(const logread::LogMessage &message) override;
  void notice(const logread::LogNotice &notice) override;

 private:
  MessageFilter filter_;
};

}  // namespace zu::tool
