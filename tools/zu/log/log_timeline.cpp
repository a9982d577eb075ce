/*
 * Turns each message into one line of text columns, written to the sink's output in a single call.
 * message fills a row buffer from left to right: time, pid, channel and type first, then the
 * values of the decoded record, each formatted by the kind its field descriptor gives. The helpers
 * work at the end of the string they are given, so the order of the calls is the order of the
 * columns. A drop gets a row with the same time and pid columns, so it lines up with the messages
 * around it.
 */
#include "log_timeline.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>

#include "log_outcome.h"
#include "message_type.h"

namespace zu::tool {
namespace {

// The fields in short: their values in order, hidden ones as ***, texts in
// quotes with control characters as \xNN, the whole cut at kShortWidth.
constexpr size_t kShortWidth = 72;

// The loop has no end test of its own: the closing NUL is below 0x20, so it reaches the append of
// the last run and then the break. A text of a, a newline and b comes out as "a\x0ab". Bytes from
// 0x80 up count as printable, which leaves UTF-8 characters as they are.
void append_text(std::string &out, const char *text) {
  if (text == nullptr) {
    out += "null";
    return;
  }
  out += '"';
  // Runs of printable bytes are appended whole.
  const char *run = text;
  for (const char *c = text;; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte >= 0x20 && byte != 0x7f) continue;
    out.append(run, c);
    if (byte == '\0') break;
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
    out += escaped;
    run = c + 1;
  }
  out += '"';
}

template <class T>
void append_number(std::string &out, T value) {
  // The widest value passed here, -2147483648, takes 11 characters, so to_chars cannot run out of
  // room and error needs no test.
  char digits[16];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void append_field(std::string &out, const zu_msg &record, const msg::Field &field) {
  switch (field.kind) {
    case msg::Kind::U32: return append_number(out, msg::field_at<uint32_t>(&record, field.offset));
    case msg::Kind::I32: return append_number(out, msg::field_at<int32_t>(&record, field.offset));
    case msg::Kind::U16: return append_number(out, msg::field_at<uint16_t>(&record, field.offset));
    // to_chars writes a uint8_t as a number, not as a character.
    case msg::Kind::Flag: return append_number(out, msg::field_at<uint8_t>(&record, field.offset));
    case msg::Kind::Text:
    case msg::Kind::Whole: return append_text(out, msg::field_at<char *>(&record, field.offset));
    case msg::Kind::Pointer: return;  // internal records only; no line carries one
    case msg::Kind::List: {
      // The count comes from the record, so it is capped at the array's size before it bounds the
      // loop.
      uint32_t count = std::min<uint32_t>(msg::field_at<uint32_t>(&record, field.count_offset), ZU_MSG_LIST_MAX);
      const auto &list = msg::field_at<char *[ZU_MSG_LIST_MAX]>(&record, field.offset);
      out += '[';
      for (uint32_t i = 0; i < count; ++i) {
        if (i > 0) out += ',';
        append_text(out, list[i]);
      }
      out += ']';
      return;
    }
  }
}

void append_fields_in_short(std::string &out, const logread::LogMessage &message) {
  // out already holds the row's other columns, so width and emptiness are measured from here.
  size_t start = out.size();
  // Tested before the record, so a cut line shows its raw beginning even if it has one.
  if (message.cut) {
    out += "(cut short by the log) ";
    out += message.line.substr(0, kShortWidth / 2);
    out += "...";
    return;
  }
  if (!message.record) {
    out += "(not decoded) ";
    out += message.line.substr(0, kShortWidth / 2);
    return;
  }
  const zu_msg &record = *message.record;
  for (const msg::Field &field : msg::carried_fields_of(&record)) {
    if (out.size() > start) out += ',';
    if (!message.hidden.empty() && message.hides(field.name)) {  // spares a measure of each name
      out += msg::kMaskedText;
    } else {
      append_field(out, record, field);
    }
    // Tested after each whole field, so a long text may overshoot first and is then cut back: the
    // fields take at most 72 bytes and the three dots.
    if (out.size() - start > kShortWidth) {
      out.resize(start + kShortWidth);
      out += "...";
      return;
    }
  }
  // A reply without fields ("ipsecattach:ok") shows its text.
  if (out.size() == start && record.prefix && message.line.starts_with(record.prefix))
    out += message.line.substr(std::strlen(record.prefix));
}

// Pads text to width; with a colour (the parameter of an SGR escape), the
// text between the escapes.
void append_padded(std::string &out, std::string_view text, size_t width, std::string_view colour = "") {
  // The escapes take no room on the terminal, so the padding below counts text alone; counting
  // them would shift the coloured columns.
  if (!colour.empty()) out.append("\x1b[").append(colour).append("m");
  out += text;
  if (!colour.empty()) out += "\x1b[m";
  // Text wider than the column is kept whole; the test also keeps the unsigned subtraction from
  // wrapping.
  out.append(text.size() < width ? width - text.size() : 0, ' ');
}

// The colours of a row, as grep's: empty for none.
std::string_view direction_colour(logread::Direction direction) {
  switch (direction) {
    case logread::Direction::kOut: return "36";  // cyan
    case logread::Direction::kIn: return "35";   // magenta
    case logread::Direction::kUnknown: break;
  }
  return "";
}

// A line without a record is coloured like a failure, and an outcome other than ok or fail gets no
// colour.
std::string_view outcome_colour(const logread::LogMessage &message) {
  if (!message.record) return "1;31";
  const std::string outcome = outcome_of(message);
  if (outcome == "ok") return "32";
  return outcome == "fail" ? "1;31" : "";
}

}  // namespace

// One row: time, pid, channel, direction, type name, fields in short.
void TimelineSink::message(const logread::LogMessage &message) {
  // The member's storage is used again for each row, which spares allocations.
  std::string &row = row_;
  row.clear();
  if (show_file_) {
    row += message.file;
    row += "  ";
  }
  append_padded(row, message.time.empty() ? "-" : message.time, 18);
  char pid[24];
  auto [pid_end, error] = std::to_chars(pid, pid + sizeof pid, message.pid);
  std::string_view pid_text = message.pid >= 0 ? std::string_view(pid, pid_end - pid) : "-";
  // Right-aligned by hand, as append_padded puts its blanks after the text: pid 1234 gets three
  // blanks before it.
  row.append(pid_text.size() < 7 ? 7 - pid_text.size() : 0, ' ');
  row += pid_text;
  row += "  ";
  append_padded(row, message.channel ? *message.channel : "-", 12);
  row += ' ';
  const char *direction = logread::direction_name(message.direction);
  append_padded(row, direction ? direction : "-", 3, colour_ ? direction_colour(message.direction) : "");
  row += "  ";
  append_padded(row, message.record ? std::string_view(type_info(message.record->type).enumerator) : "-", 22,
                colour_ ? outcome_colour(message) : "");
  row += ' ';
  if (message.failed) row += message.attempts > 1 ? "(failed after " + std::to_string(message.attempts) + " attempts) "
                                                  : std::string("(failed) ");
  append_fields_in_short(row, message);
  row += '\n';
  std::fwrite(row.data(), 1, row.size(), out_);
}

void TimelineSink::dropped(const logread::LogDropped &drop) {
  std::string &row = row_;
  row.clear();
  if (show_file_) {
    row += drop.file;
    row += "  ";
  }
  append_padded(row, drop.time.empty() ? "-" : drop.time, 18);
  std::string pid = drop.pid >= 0 ? std::to_string(drop.pid) : "-";
  row.append(pid.size() < 7 ? 7 - pid.size() : 0, ' ');
  row += pid + "  (the log dropped " + std::to_string(drop.count) + " entries here: " + std::string(drop.why) + ")\n";
  std::fwrite(row.data(), 1, row.size(), out_);
}

}  // namespace zu::tool
