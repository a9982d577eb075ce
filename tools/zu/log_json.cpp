/*
 * Builds one JSON object per log message and writes it as one line. message_json sets the common
 * fields, then adds a cut mark, an error or the decoded record's fields from decoded_json.
 */
#include "log_json.h"

#include <string>

#include "json_text.h"
#include "output.h"

namespace zu::tool {
namespace {

// The decoded record, with the fields a masked line hides null and listed.
Json decoded_json(const logread::LogMessage &message) {
  Json object = record_to_json(*message.record, message.line, message.hidden);
  // A masked line gets the list even when nothing is hidden; an unmasked line has no such key.
  if (message.masked) object["hidden"] = message.hidden;
  return object;
}

}  // namespace

Json message_json(const logread::LogMessage &message) {
  Json object = Json::object();
  object["file"] = text_to_json(message.file);
  object["time"] = message.time.empty() ? Json(nullptr) : Json(std::string(message.time));
  object["pid"] = message.pid >= 0 ? Json(message.pid) : Json(nullptr);
  object["tid"] = message.tid >= 0 ? Json(message.tid) : Json(nullptr);
  object["channel"] = message.channel ? Json(std::string(*message.channel)) : Json(nullptr);
  const char *direction = logread::direction_name(message.direction);
  object["direction"] = direction ? Json(direction) : Json(nullptr);
  if (message.ambiguous) object["ambiguous"] = true;
  object["masked"] = message.masked;
  object["line"] = text_to_json(message.line);
  // Cut is tested first: such a line has no record either, and would otherwise be reported as
  // lacking a known keyword.
  if (message.cut) {
    object["cut"] = true;
  } else if (!message.record) {
    object["error"] = "no known keyword";
  } else {
    object.update(decoded_json(message));
  }
  return object;
}

void JsonSink::message(const logread::LogMessage &message) { write_line(json_line(message_json(message))); }

}  // namespace zu::tool
