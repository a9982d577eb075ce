// zu log: the protocol traffic in Android device logs, as a timeline, JSON
// Lines, a summary or a sequence diagram.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "catalogue.h"
#include "command.h"
#include "log_reader.h"
#include "log_sequence.h"
#include "json_text.h"
#include "log_summary.h"
#include "output.h"
#include "record_json.h"

namespace zu::tool {
namespace {

constexpr std::string_view kHelp =
    "Usage: zu log [--json | --summary] [--svg FILE] [FILE...]\n"
    "\n"
    "Reads Android log text (standard input when no FILE is given): logcat\n"
    "output in the threadtime, brief, time or long format, with any of the\n"
    "uid, year, epoch, usec, nsec, zone and printable modifiers; the system\n"
    "log section of a bug report; or the layout this host's liblog writes to\n"
    "standard error. Finds libzu's lines (tag " ZU_LOG_TAG ") and the protocol\n"
    "lines they carry:\n"
    "  the data line of zu_mdlk_write     channel modem, direction out\n"
    "  Tx/Rx socket lines and Data:[...]  the socket's name, out or in\n"
    "  zu_msg_sensitive_print lines       masked, channel and direction unknown\n"
    "and decodes each with zu_msg_parse. Every other line is passed over.\n"
    "With -v printable, logcat writes the bytes outside printable ASCII as\n"
    "\\xHH; they stay so in the line and its fields.\n"
    "\n"
    "The default output is a timeline, one row per message: time, pid,\n"
    "channel, direction, type name and the fields in short.\n"
    "  --json     one JSON object per message (JSON Lines): time, pid, tid,\n"
    "             channel, direction (\"out\", \"in\" or null), masked, line,\n"
    "             then type, name, kind, prefix, fields and params as zu decode\n"
    "             gives them; hidden lists the fields a masked line hides (their\n"
    "             values are null); a line the log cut short has \"cut\":true and\n"
    "             is not decoded; one that does not decode has an \"error\".\n"
    "  --summary  the messages per channel by type; each command with its answer\n"
    "             (same keyword, same process and channel, in order) and the time\n"
    "             between them; commands without an answer; lines that did not\n"
    "             decode; the library's warnings and errors, counted, with the\n"
    "             time of the first.\n"
    "  --svg FILE also writes a sequence diagram of the messages to FILE.\n"
    "\n"
    "Exit status: 0; 1 when some line could not be decoded (cut short by the\n"
    "log, or without a known keyword) or a file could not be read.\n";

constexpr std::string_view kFlags[] = {"--json", "--summary"};
constexpr std::string_view kValueFlags[] = {"--svg"};

const char *direction_name(Direction direction) {
  switch (direction) {
    case Direction::kOut: return "out";
    case Direction::kIn: return "in";
    case Direction::kUnknown: break;
  }
  return nullptr;
}

bool is_hidden(const LogMessage &message, std::string_view field) {
  for (const char *name : message.hidden) {
    if (field == name) return true;
  }
  return false;
}

// The decoded fields, hidden ones as null.
Json decoded_json(const LogMessage &message) {
  Json object = record_to_json(*message.record, message.line);
  for (auto &[name, value] : object["fields"].items()) {
    if (is_hidden(message, name)) value = nullptr;
  }
  if (message.masked) {
    Json hidden = Json::array();
    for (const char *name : message.hidden) hidden.push_back(name);
    object["hidden"] = hidden;
  }
  return object;
}

Json message_json(const LogMessage &message) {
  Json object = Json::object();
  object["time"] = message.time.empty() ? Json(nullptr) : Json(std::string(message.time));
  object["pid"] = message.pid >= 0 ? Json(message.pid) : Json(nullptr);
  object["tid"] = message.tid >= 0 ? Json(message.tid) : Json(nullptr);
  object["channel"] = message.channel ? Json(std::string(*message.channel)) : Json(nullptr);
  const char *direction = direction_name(message.direction);
  object["direction"] = direction ? Json(direction) : Json(nullptr);
  object["masked"] = message.masked;
  object["line"] = text_to_json(message.line);
  if (message.cut) {
    object["cut"] = true;
  } else if (!message.record) {
    object["error"] = "no known keyword";
  } else {
    object.update(decoded_json(message));
  }
  return object;
}

// The fields in short: their values in order, hidden ones as ***, texts in
// quotes with control characters as \xNN, the whole cut at kShortWidth.
constexpr size_t kShortWidth = 72;

void append_text(std::string &out, const char *text) {
  if (text == nullptr) {
    out += "null";
    return;
  }
  out += '"';
  for (const char *c = text; *c != '\0'; ++c) {
    unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte == 0x7f) {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      out += escaped;
    } else {
      out += *c;
    }
  }
  out += '"';
}

template <class T>
void append_number(std::string &out, T value) {
  char digits[16];
  auto [end, error] = std::to_chars(digits, digits + sizeof digits, value);
  out.append(digits, end);
}

void append_field(std::string &out, const zu_msg &record, const msg::Field &field) {
  switch (field.kind) {
    case msg::Kind::U32: return append_number(out, msg::field_at<uint32_t>(&record, field.offset));
    case msg::Kind::I32: return append_number(out, msg::field_at<int32_t>(&record, field.offset));
    case msg::Kind::U16: return append_number(out, msg::field_at<uint16_t>(&record, field.offset));
    case msg::Kind::Flag: return append_number(out, msg::field_at<uint8_t>(&record, field.offset));
    case msg::Kind::Text:
    case msg::Kind::Whole: return append_text(out, msg::field_at<char *>(&record, field.offset));
    case msg::Kind::Pointer: return;  // internal records only; no line carries one
    case msg::Kind::List: {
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

void append_fields_in_short(std::string &out, const LogMessage &message) {
  size_t start = out.size();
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
  for (const msg::Field *field : record_fields(record)) {
    if (out.size() > start) out += ',';
    if (is_hidden(message, field->name)) {
      out += "***";
    } else {
      append_field(out, record, *field);
    }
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

void append_padded(std::string &out, std::string_view text, size_t width) {
  out += text;
  out.append(text.size() < width ? width - text.size() : 0, ' ');
}

// One row: time, pid, channel, direction, type name, fields in short.
void write_row(const LogMessage &message, std::string &row) {
  row.clear();
  append_padded(row, message.time.empty() ? "-" : message.time, 18);
  char pid[24];
  auto [pid_end, error] = std::to_chars(pid, pid + sizeof pid, message.pid);
  std::string_view pid_text = message.pid >= 0 ? std::string_view(pid, pid_end - pid) : "-";
  row.append(pid_text.size() < 7 ? 7 - pid_text.size() : 0, ' ');
  row += pid_text;
  row += "  ";
  append_padded(row, message.channel ? *message.channel : "-", 12);
  row += ' ';
  const char *direction = direction_name(message.direction);
  append_padded(row, direction ? direction : "-", 3);
  row += "  ";
  append_padded(row, message.record ? type_info(message.record->type).enumerator : "-", 22);
  row += ' ';
  append_fields_in_short(row, message);
  row += '\n';
  write_out(row);
}

enum class Output { kTimeline, kJson, kSummary };

class Printer : public LogSink {
 public:
  Printer(Output output, bool arrows) : output_(output), arrows_(arrows) {}

  void set_input(std::string name) { input_ = std::move(name); }
  bool all_decoded() const { return all_decoded_; }
  const LogSummary &summary() const { return summary_; }
  const std::vector<SequenceArrow> &arrows() const { return sequence_; }

  void message(LogMessage &message) override {
    all_decoded_ = all_decoded_ && message.record != nullptr;
    if (arrows_) sequence_.push_back(arrow_of(message));
    switch (output_) {
      case Output::kTimeline: write_row(message, row_); break;
      case Output::kJson: write_line(json_line(message_json(message))); break;
      case Output::kSummary: summary_.add(message, input_); break;
    }
  }
  void notice(const LogNotice &notice) override {
    if (output_ == Output::kSummary) summary_.add(notice);
  }

 private:
  Output output_;
  bool arrows_;
  std::string input_;
  bool all_decoded_ = true;
  LogSummary summary_;
  std::vector<SequenceArrow> sequence_;
  std::string row_;
};

// Reads fd to its end through reader in large blocks of whole lines; a line
// longer than the block makes the block grow. False on a read error.
bool read_all(int fd, LogReader &reader) {
  std::vector<char> block(1 << 20);
  size_t kept = 0;
  for (;;) {
    if (kept == block.size()) block.resize(block.size() * 2);
    ssize_t n = read(fd, block.data() + kept, block.size() - kept);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    size_t size = kept + static_cast<size_t>(n);
    const void *last = memrchr(block.data() + kept, '\n', static_cast<size_t>(n));
    if (last == nullptr) {
      kept = size;
      continue;
    }
    size_t whole = static_cast<const char *>(last) - block.data() + 1;
    reader.read(std::string_view(block.data(), whole));
    kept = size - whole;
    std::memmove(block.data(), block.data() + whole, kept);
  }
  if (kept > 0) reader.read(std::string_view(block.data(), kept));
  return true;
}

int run(const Invocation &invocation) {
  zu_log_disable();  // the tool reports bad lines itself
  Output output = invocation.has_flag("--summary") ? Output::kSummary
                  : invocation.has_flag("--json")  ? Output::kJson
                                                   : Output::kTimeline;
  const std::string_view *svg = invocation.value_of("--svg");
  Printer printer(output, svg != nullptr);
  bool all_read = true;
  auto read_input = [&](int fd, const std::string &name) {
    printer.set_input(name);
    LogReader reader(printer);
    if (!read_all(fd, reader)) {
      std::fprintf(stderr, "zu log: %s: %s\n", name.c_str(), std::strerror(errno));
      all_read = false;
    }
  };
  if (invocation.operands.empty()) read_input(STDIN_FILENO, "-");
  for (std::string_view operand : invocation.operands) {
    std::string path(operand);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "zu log: %s: %s\n", path.c_str(), std::strerror(errno));
      all_read = false;
      continue;
    }
    read_input(fd, path);
    close(fd);
  }
  if (output == Output::kSummary) {
    printer.summary().write(stdout);
    flush_out();
  }
  if (svg != nullptr) {
    std::string path(*svg);
    FILE *out = std::fopen(path.c_str(), "w");
    bool written = out != nullptr && write_sequence_svg(out, printer.arrows());
    if (out != nullptr && std::fclose(out) != 0) written = false;
    if (!written) {
      std::fprintf(stderr, "zu log: %s: the diagram could not be written\n", path.c_str());
      return kExitBadInput;
    }
  }
  return all_read && printer.all_decoded() ? kExitOk : kExitBadInput;
}

}  // namespace

const Command kLogCommand{"log", "protocol traffic in Android device logs (logcat, bug reports)", kHelp, kFlags, true,
                          run, kValueFlags};

}  // namespace zu::tool
