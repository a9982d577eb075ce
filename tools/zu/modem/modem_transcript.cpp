/*
 * Prints each row of a session as it is reported, as aligned text or as one JSON object, chosen
 * once by json_. A protocol line is parsed first, so that both forms can tell a decoded record
 * from garbage; events and log lines skip the parser. The pid comes from the object and the time
 * and tid from the caller's origin. Each row is flushed before the method returns, and a failed
 * write ends the process inside the output helpers.
 */
#include "modem_transcript.h"

#include <string>

#include "json_text.h"
#include "message_type.h"
#include "modem_capture.h"
#include "modem_lines.h"
#include "modem_script.h"
#include "record_json.h"
#include "standard_output.h"
#include "zu/zu.hpp"

namespace zu::tool::modem {
namespace {

const char *direction_name(Direction direction) { return direction == Direction::kIn ? "in" : "out"; }

// The members that an event and a log line of the daemon of pid begin
// with: time, pid, tid and "event".
Json event_object(pid_t pid, std::string_view kind, const Origin &origin) {
  // A negative pid or tid means unknown and becomes null; pid_ is -1 until set_pid is called.
  Json object = Json::object();
  object["time"] = stamp_text(origin.time);
  object["pid"] = pid >= 0 ? Json(pid) : Json(nullptr);
  object["tid"] = origin.tid >= 0 ? Json(origin.tid) : Json(nullptr);
  object["event"] = std::string(kind);
  return object;
}

}  // namespace

void Transcript::line(Direction direction, std::string_view line, const Origin &origin, int error,
                      std::string_view note) {
  // The copy gives the parser the terminating NUL that a string_view need not have. c_str() would
  // also stop at an inner NUL, so without the test below the parser would see only the part before
  // it.
  std::string text(line);
  // A line with a NUL in it (garbage) is no protocol line.
  msg_ptr record(text.find('\0') == std::string::npos ? zu_msg_parse(text.c_str()) : nullptr);
  bool decoded = record != nullptr;
  if (!json_) {
    std::string name = decoded ? type_info(record->type).enumerator : "-";
    // Both remarks can follow one line, the write error first and then the note.
    std::string after = error != 0 ? "   (write failed: " + errno_name(error) + ")" : "";
    if (!note.empty()) after += "   (" + std::string(note) + ")";
    print_out("%s  %-3s  %-22s %s%s\n", stamp_text(origin.time).c_str(), direction_name(direction), name.c_str(),
              shown_line(line).c_str(), after.c_str());
    flush_out();
    return;
  }
  // The time of the real-time clock itself: exact, in UTC microseconds.
  Json object = Json::object();
  object["time"] = stamp_text(origin.time);
  // Only JSON protocol lines take a number, from 0; events and log lines neither carry nor advance
  // it.
  object["seq"] = seq_++;
  object["segment"] = 0;
  // The division drops the part below a microsecond: 5 seconds and 1999 nanoseconds give 5000001.
  object["ts"] = origin.time.seconds * 1000000 + origin.time.nanoseconds / 1000;
  object["ts_quality"] = "exact";
  object["pid"] = pid_ >= 0 ? Json(pid_) : Json(nullptr);
  object["tid"] = origin.tid >= 0 ? Json(origin.tid) : Json(nullptr);
  object["channel"] = "modem";
  object["direction"] = direction_name(direction);
  object["masked"] = false;
  object["line"] = text_to_json(line);
  object["outcome"] = error != 0 ? "failed" : "ok";
  if (error != 0) object["refused"] = errno_name(error);
  if (!note.empty()) object["note"] = std::string(note);
  if (decoded) {
    object.update(record_to_json(*record, line));
  } else {
    object["error"] = "no known keyword";
  }
  write_line(json_line(object));
  flush_out();
}

void Transcript::event(std::string_view kind, std::string_view what, const Origin &origin) {
  if (!json_) {
    // The precision bounds the text, since a string_view need not end in a NUL.
    print_out("%s  --   %.*s\n", stamp_text(origin.time).c_str(), static_cast<int>(what.size()), what.data());
    flush_out();
    return;
  }
  Json object = event_object(pid_, kind, origin);
  object["text"] = text_to_json(what);
  write_line(json_line(object));
  flush_out();
}

void Transcript::log(int priority, std::string_view tag, std::string_view message, const Origin &origin) {
  if (!json_) {
    print_out("%s  log  %c %s: %s\n", stamp_text(origin.time).c_str(), priority_letter(priority),
              shown_line(tag).c_str(), shown_line(message).c_str());
    flush_out();
    return;
  }
  Json object = event_object(pid_, "log", origin);
  object["priority"] = std::string(1, priority_letter(priority));
  object["tag"] = text_to_json(tag);
  object["message"] = text_to_json(message);
  write_line(json_line(object));
  flush_out();
}

}  // namespace zu::tool::modem
