#include "log_reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include "catalogue.h"

namespace zu::tool {
namespace {

constexpr std::string_view kWritePrefix = "zu_mdlk_write end, ret:";
constexpr std::string_view kMaskedPrefix = "zu_msg_sensitive_print: [";
constexpr std::string_view kDataPrefix = "Data:[";
constexpr std::string_view kTxPrefix = "Tx to socket[";
constexpr std::string_view kRxPrefix = "Rx from socket[";

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// A library message: "[SUB]" or "[SUB][PSa:b]", a blank, the text.
struct Parts {
  std::string_view subtag;
  std::string_view text;
};

Parts split_message(std::string_view message) {
  if (!message.starts_with('[')) return {{}, message};
  size_t close = message.find(']');
  if (close == std::string_view::npos) return {{}, message};
  std::string_view subtag = message.substr(0, close + 1);
  std::string_view rest = message.substr(close + 1);
  if (rest.starts_with("[PS")) {
    size_t tag_close = rest.find(']');
    if (tag_close == std::string_view::npos) return {{}, message};
    rest = rest.substr(tag_close + 1);
  }
  if (!rest.starts_with(' ')) return {{}, message};
  return {subtag, rest.substr(1)};
}

// body is "LINE](N)" when whole; line gets LINE, count N.
bool split_counted(std::string_view body, std::string_view &line, int64_t &count) {
  size_t close = body.rfind("](");
  if (close == std::string_view::npos || !body.ends_with(')')) return false;
  std::string_view digits = body.substr(close + 2, body.size() - close - 3);
  if (!all_digits(digits) || digits.size() > 10) return false;
  count = 0;
  for (char c : digits) count = count * 10 + (c - '0');
  line = body.substr(0, close);
  return true;
}

// "NAME]-fd:N, len:N" after a traffic prefix: the socket's name and the
// byte count.
bool traffic_header(std::string_view rest, std::string_view &name, int64_t &length) {
  size_t close = rest.rfind("]-fd:");
  if (close == std::string_view::npos) return false;
  std::string_view numbers = rest.substr(close + 5);
  size_t comma = numbers.find(", len:");
  if (comma == std::string_view::npos || !all_digits(numbers.substr(0, comma))) return false;
  std::string_view count = numbers.substr(comma + 6);
  auto [end, error] = std::from_chars(count.data(), count.data() + count.size(), length);
  if (error != std::errc() || end != count.data() + count.size()) return false;
  name = rest.substr(0, close);
  return true;
}

bool is_notice(char priority, std::string_view text) {
  return priority == 'W' || priority == 'E' || priority == 'F' || text.starts_with("(WARNING) ") ||
         text.starts_with("(ERROR) ");
}

// Whether a record of this type is logged in the masked form.
bool masked_form(const msg::Layout &layout, const zu_msg &record) {
  if (!layout.main.masked) return false;
  return !(layout.quirks & msg::kVariant) || msg::chosen_tail(layout, &record).masked;
}

}  // namespace

size_t count_newlines(std::string_view text) {
  // 16 bytes at a time: each lane of counts adds 1 per newline, and is
  // emptied into the total before it can overflow. Three times as fast as
  // std::count on the capture of bench/log_vs_grep.sh.
  using Bytes = unsigned char __attribute__((vector_size(16)));
  const Bytes newline = {'\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n',
                         '\n', '\n', '\n', '\n', '\n', '\n', '\n', '\n'};
  const char *p = text.data();
  size_t left = text.size();
  size_t total = 0;
  while (left >= sizeof(Bytes)) {
    Bytes counts = {};
    for (int round = 0; round < 255 && left >= sizeof(Bytes); ++round, p += sizeof(Bytes), left -= sizeof(Bytes)) {
      Bytes block;
      std::memcpy(&block, p, sizeof block);
      counts -= reinterpret_cast<Bytes>(block == newline);
    }
    for (unsigned char lane : std::span<const unsigned char, sizeof(Bytes)>(
             reinterpret_cast<const unsigned char *>(&counts), sizeof(Bytes)))
      total += lane;
  }
  return total + static_cast<size_t>(std::count(p, p + left, '\n'));
}

void decode_message(LogMessage &message, std::string &scratch) {
  scratch.assign(message.line);
  message.record.reset(zu_msg_parse(scratch.c_str()));
  message.hidden.clear();
  if (!message.masked || !message.record || !is_wire_type(message.record->type)) return;
  const zu_msg &record = *message.record;
  const msg::Layout &layout = msg::kLayouts[record.type];
  if (!masked_form(layout, record)) return;
  // The masked form of a type whose p1 is not on the wire shows p1 where the
  // parser reads p2: nothing it read can be trusted.
  bool hide_rest = layout.quirks & msg::kP1NotOnWire;
  for (const msg::Field *field : record_fields(record)) {
    hide_rest = hide_rest || field->mask == msg::Mask::HiddenTail;
    bool shows_stars = (field->mask == msg::Mask::Hidden || field->mask == msg::Mask::HiddenStored) &&
                       field->kind == msg::Kind::Text && msg::field_at<char *>(&record, field->offset) != nullptr &&
                       std::strcmp(msg::field_at<char *>(&record, field->offset), "***") == 0;
    if (hide_rest || shows_stars) message.hidden.push_back(field->name);
  }
}

void LogReader::read(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t line_start = pos;
    if (!long_header_) {
      const void *hit = memmem(text.data() + pos, text.size() - pos, kLibraryTag.data(), kLibraryTag.size());
      if (hit == nullptr) {
        line_number_ += count_newlines(text.substr(pos));
        if (text.back() != '\n') ++line_number_;
        return;
      }
      size_t at = static_cast<const char *>(hit) - text.data();
      const void *newline = memrchr(text.data() + pos, '\n', at - pos);
      if (newline != nullptr) line_start = static_cast<const char *>(newline) - text.data() + 1;
      line_number_ += count_newlines(text.substr(pos, line_start - pos));
    }
    const void *end = memchr(text.data() + line_start, '\n', text.size() - line_start);
    size_t line_end = end != nullptr ? static_cast<const char *>(end) - text.data() : text.size();
    read_line(text.substr(line_start, line_end - line_start));
    pos = line_end + 1;
  }
}

void LogReader::read_line(std::string_view line) {
  ++line_number_;
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (long_header_) {  // the message of a long-format entry
    LogEntry header = *long_header_;
    long_header_.reset();
    header.time = long_time_;
    header.message = line;
    entry(header);
    return;
  }
  size_t tag_at = line.find(kLibraryTag);
  if (tag_at == std::string_view::npos) return;
  LogEntry found;
  switch (recognise_entry(line, tag_at, found)) {
    case EntryShape::kNone: return;
    case EntryShape::kEntry: entry(found); return;
    case EntryShape::kLongHeader:
      long_time_.assign(found.time);
      long_header_ = found;
      return;
  }
}

void LogReader::entry(const LogEntry &entry) {
  auto [subtag, text] = split_message(entry.message);
  if (is_notice(entry.priority, text)) {
    sink_.notice({line_number_, entry.time, entry.priority, text});
  }
  ThreadKey thread{entry.pid, entry.tid};
  // A data line belongs to the traffic line right before it from the same
  // thread, when its count agrees, and to no other: a receive in plain mode
  // logs no data line, and the traffic lines of "zud_dns" are silent at the
  // default level.
  const Pending *header = nullptr;
  if (auto pending = pending_.find(thread); pending != pending_.end() && pending->second.armed) {
    pending->second.armed = false;
    header = &pending->second;
  }
  // A message as long as the longest liblog writes may have lost its end.
  bool may_be_cut = entry.message.size() >= kLogPrintMax;
  if (subtag == "[MDLK]" && text.starts_with(kWritePrefix)) {
    std::string_view rest = text.substr(kWritePrefix.size());
    size_t buf = rest.find(", buf:[");
    if (buf == std::string_view::npos) return;
    int64_t written = 0;
    auto [ret_end, ret_error] = std::from_chars(rest.data(), rest.data() + buf, written);
    bool ret_read = ret_error == std::errc() && ret_end == rest.data() + buf;
    std::string_view line;
    int64_t count = 0;
    bool whole = split_counted(rest.substr(buf + 7), line, count) && !may_be_cut;
    if (!whole) line = rest.substr(buf + 7);
    // After a write that left bytes behind (cut short or failed), the next
    // data line of the same thread shows the rest of the same line.
    bool continues = write_unfinished_[thread];
    write_unfinished_[thread] = whole && ret_read && written != count;
    if (!continues) take_line(entry, line, whole, false, "modem", Direction::kOut);
  } else if (subtag == "[SKT]" && text.starts_with(kDataPrefix)) {
    std::string_view body = text.substr(kDataPrefix.size());
    bool whole = body.ends_with(']') && !may_be_cut;
    if (whole) body.remove_suffix(1);
    // A text and its NUL make the count of its traffic line; printable's
    // escapes lengthen the text, so one with a backslash is not counted.
    bool counted = !whole || body.find('\\') != std::string_view::npos ||
                   header == nullptr || static_cast<int64_t>(body.size()) + 1 == header->length;
    if (header != nullptr && counted) {
      take_line(entry, body, whole, false, header->channel, header->direction);
    } else {
      take_line(entry, body, whole, false, std::nullopt, Direction::kUnknown);
    }
  } else if (subtag == "[SKT]" && (text.starts_with(kTxPrefix) || text.starts_with(kRxPrefix))) {
    bool out = text.starts_with(kTxPrefix);
    std::string_view name;
    int64_t length = 0;
    if (traffic_header(text.substr(out ? kTxPrefix.size() : kRxPrefix.size()), name, length)) {
      Pending &pending = pending_[thread];
      pending.channel.assign(name);
      pending.direction = out ? Direction::kOut : Direction::kIn;
      pending.length = length;
      pending.armed = true;
    }
  } else if (subtag == "[ZUA]" && text.starts_with(kMaskedPrefix)) {
    std::string_view body = text.substr(kMaskedPrefix.size());
    std::string_view line;
    int64_t count = 0;
    bool whole = split_counted(body, line, count) && !may_be_cut;
    take_line(entry, whole ? line : body, whole, true, std::nullopt, Direction::kUnknown);
  }
}

void LogReader::take_line(const LogEntry &entry, std::string_view line, bool whole, bool masked,
                          std::optional<std::string_view> channel, Direction direction) {
  LogMessage message;
  message.line_number = line_number_;
  message.time = entry.time;
  message.pid = entry.pid;
  message.tid = entry.tid;
  message.channel = channel;
  message.direction = direction;
  message.line = line;
  message.masked = masked;
  message.cut = !whole;
  if (whole) decode_message(message, scratch_);
  sink_.message(message);
}

}  // namespace zu::tool
