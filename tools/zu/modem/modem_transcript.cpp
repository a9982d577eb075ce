#include "modem_transcript.h"

#include <sys/time.h>

#include <ctime>
#include <string>

#include "json_text.h"
#include "message_type.h"
#include "modem_script.h"
#include "record_json.h"
#include "standard_output.h"
#include "zu/zu.hpp"

namespace zu::tool::modem {
namespace {

// The time as logcat shows it, "12-25 09:26:53.015", so that the rows sit
// beside the daemon's own log lines.
std::string time_text(const timeval &now) {
  tm local{};
  time_t seconds = now.tv_sec;
  localtime_r(&seconds, &local);
  char text[32];
  size_t n = strftime(text, sizeof text, "%m-%d %H:%M:%S", &local);
  snprintf(text + n, sizeof text - n, ".%03d", static_cast<int>(now.tv_usec / 1000));
  return text;
}

timeval now() {
  timeval now{};
  gettimeofday(&now, nullptr);
  return now;
}

std::string now_text() { return time_text(now()); }

const char *direction_name(Direction direction) { return direction == Direction::kIn ? "in" : "out"; }

}  // namespace

void Transcript::line(Direction direction, std::string_view line, int error) {
  std::string text(line);
  // The lines of a channel hold no NUL: it ends them.
  msg_ptr record(zu_msg_parse(text.c_str()));
  bool decoded = record != nullptr;
  if (!json_) {
    std::string name = decoded ? type_info(record->type).enumerator : "-";
    print_out("%s  %-3s  %-22s %s%s\n", now_text().c_str(), direction_name(direction), name.c_str(), text.c_str(),
              error != 0 ? ("   (write failed: " + errno_name(error) + ")").c_str() : "");
    flush_out();
    return;
  }
  // The time of the clock itself: exact, in UTC microseconds.
  const timeval at = now();
  Json object = Json::object();
  object["time"] = time_text(at);
  object["seq"] = seq_++;
  object["segment"] = 0;
  object["ts"] = static_cast<int64_t>(at.tv_sec) * 1000000 + at.tv_usec;
  object["ts_quality"] = "exact";
  object["pid"] = pid_ >= 0 ? Json(pid_) : Json(nullptr);
  object["tid"] = nullptr;
  object["channel"] = "modem";
  object["direction"] = direction_name(direction);
  object["masked"] = false;
  object["line"] = text_to_json(line);
  if (error != 0) object["refused"] = errno_name(error);
  if (decoded) {
    object.update(record_to_json(*record, line));
  } else {
    object["error"] = "no known keyword";
  }
  write_line(json_line(object));
  flush_out();
}

void Transcript::event(std::string_view what) {
  if (json_) return;
  print_out("%s  --   %.*s\n", now_text().c_str(), static_cast<int>(what.size()), what.data());
  flush_out();
}

}  // namespace zu::tool::modem
