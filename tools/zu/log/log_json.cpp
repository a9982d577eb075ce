/*
 * Writes messages and drops as JSON objects built by hand into a string, without a JSON tree in
 * between. append_message_json serves a caller that has one message, while JsonSink reuses its
 * line buffer and also numbers the messages and dates them with a clock for their file. Both share
 * append_members_after_file, so the two forms differ only in the order members. The clock depends
 * on seeing times in log order, which is why notices feed it although they print nothing.
 */
#include "log_json.h"

#include <charconv>

#include "json_text.h"
#include "record_json.h"

namespace zu::tool {
namespace {

// Writes a number, or null for a negative one, which stands for "not known" here. The 24
// characters hold any int64_t, so to_chars cannot run out of room; it adds no terminator, and its
// end pointer bounds the append.
void append_id(std::string &out, int64_t id) {
  if (id < 0) {
    out += "null";
    return;
  }
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, id).ptr);
}

// The members of message's object after its file, and the object's end.
void append_members_after_file(std::string &out, const logread::LogMessage &message, const MessageOrder *order) {
  // Begins with a comma: the caller has already written the opening brace and the "file" member.
  out += ",\"time\":";
  if (message.time.empty()) {
    out += "null";
  } else {
    append_json_string(out, message.time);
  }
  if (order != nullptr) {
    out += ",\"seq\":";
    append_id(out, order->seq);
    out += ",\"segment\":";
    append_id(out, static_cast<int64_t>(message.segment));
    out += ",\"ts\":";
    // A time that could not be worked out becomes -1, which append_id turns into null.
    append_id(out, order->ts.micros.value_or(-1));
    out += ",\"ts_quality\":\"";
    out += quality_name(order->ts.quality);
    out += '"';
  }
  out += ",\"pid\":";
  append_id(out, message.pid);
  out += ",\"tid\":";
  append_id(out, message.tid);
  if (!message.process.empty()) {
    out += ",\"process\":";
    append_json_string(out, message.process);
  }
  out += ",\"channel\":";
  if (message.channel) {
    append_json_string(out, *message.channel);
  } else {
    out += "null";
  }
  const char *direction = logread::direction_name(message.direction);
  out += ",\"direction\":";
  if (direction) {
    out += '"';
    out += direction;
    out += '"';
  } else {
    out += "null";
  }
  if (message.ambiguous) out += ",\"ambiguous\":true";
  out += message.masked ? ",\"masked\":true" : ",\"masked\":false";
  out += ",\"line\":";
  // Remembers where the line's JSON text stands in out, for append_record_members below. It is
  // kept as an offset and a length because a pointer would dangle once out grows.
  const size_t line_at = out.size();
  append_json_text(out, message.line);
  const WrittenText line_json{line_at, out.size() - line_at};
  out += message.failed ? ",\"outcome\":\"failed\"" : ",\"outcome\":\"ok\"";
  if (message.attempts > 1) {
    out += ",\"attempts\":";
    append_id(out, message.attempts);
  }
  // Tested before the record, so a cut message gets neither an error nor decoded members. The
  // "hidden" list comes only with a decoded record, even though "masked" is written for the others
  // too.
  if (message.cut) {
    out += ",\"cut\":true";
  } else if (!message.record) {
    out += ",\"error\":\"no known keyword\"";
  } else {
    out += ',';
    append_record_members(out, *message.record, message.line, message.hidden, line_json);
    if (message.masked) {
      out += ",\"hidden\":[";
      for (size_t i = 0; i < message.hidden.size(); ++i) {
        if (i > 0) out += ',';
        append_json_string(out, message.hidden[i]);
      }
      out += ']';
    }
  }
  out += '}';
}

}  // namespace

void append_message_json(std::string &out, const logread::LogMessage &message, const MessageOrder *order) {
  out += "{\"file\":";
  append_json_string(out, message.file);
  append_members_after_file(out, message, order);
}

// Starts over whenever the file's name differs from the last one: numbering from 0, a fresh clock
// seeded from the file's modification time, and the opening of its objects rendered once for
// reuse. Only the latest file is remembered, so one that comes back after another begins again at
// 0.
TimestampClock &JsonSink::clock_for(const logread::LogPlace &place) {
  if (!clock_ || place.file != file_) {
    file_.assign(place.file);
    seq_ = 0;
    clock_.emplace(modified_micros_of(file_));
    file_member_ = "{\"file\":";
    append_json_string(file_member_, file_);
  }
  return *clock_;
}

void JsonSink::notice(const logread::LogNotice &notice) {
  TimestampClock &clock = clock_for(notice);
  // The reading itself is not needed; the call moves the clock on for the messages that follow.
  if (!notice.time.empty()) clock.read(notice.time);
}

void JsonSink::message(const logread::LogMessage &message) {
  // Has to come before seq_ is used, because at a new file it sets it back to 0.
  TimestampClock &clock = clock_for(message);
  // A message without a time still takes a number but leaves the clock where it was.
  const MessageOrder order{seq_++, message.time.empty() ? Timestamp{} : clock.read(message.time)};
  line_.assign(file_member_);
  append_members_after_file(line_, message, &order);
  line_ += '\n';
  std::fwrite(line_.data(), 1, line_.size(), out_);
}

void JsonSink::dropped(const logread::LogDropped &drop) {
  // Builds the whole object itself and does not call clock_for, so a drop takes no number and does
  // not move the clock. file_member_ is not used, as it may still be that of another file.
  line_.clear();
  line_ += "{\"file\":";
  append_json_string(line_, drop.file);
  line_ += ",\"time\":";
  if (drop.time.empty()) {
    line_ += "null";
  } else {
    append_json_string(line_, drop.time);
  }
  line_ += ",\"pid\":";
  append_id(line_, drop.pid);
  line_ += ",\"tid\":";
  append_id(line_, drop.tid);
  if (!drop.process.empty()) {
    line_ += ",\"process\":";
    append_json_string(line_, drop.process);
  }
  line_ += ",\"dropped\":";
  append_id(line_, drop.count);
  line_ += ",\"why\":";
  append_json_string(line_, drop.why);
  line_ += "}\n";
  std::fwrite(line_.data(), 1, line_.size(), out_);
}

}  // namespace zu::tool
