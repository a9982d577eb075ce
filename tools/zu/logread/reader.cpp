#include "reader.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <span>

#include "msg/layout.h"

namespace zu::logread {
namespace {

// Whether the parsed masked text of field shows "***" in its place.
bool shows_mask(const zu_msg &record, const msg::Field &field) {
  if (field.kind != msg::Kind::Text || (field.mask != msg::Mask::Hidden && field.mask != msg::Mask::HiddenStored))
    return false;
  const char *text = msg::field_at<char *>(&record, field.offset);
  return text != nullptr && std::strcmp(text, "***") == 0;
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
  if (!message.masked || !message.record || message.record->type >= msg::kTypeCount) return;
  const zu_msg &record = *message.record;
  const msg::Layout &layout = msg::kLayouts[record.type];
  msg::MaskedForm form = msg::masked_form_of(layout, &record);
  if (!form.masked) return;
  // The masked form of a type whose p1 is not on the wire shows p1 where the
  // parser reads p2: nothing it read can be trusted.
  bool all_hidden = layout.quirks & msg::kP1NotOnWire;
  // The form writes the first form.count fields of the record; the hidden
  // tail stands for the rest.
  size_t index = 0;
  auto walk = [&](std::span<const msg::Field> fields) {
    for (const msg::Field &field : fields) {
      if (all_hidden || index >= form.count || shows_mask(record, form.fields[index])) message.hidden.push_back(field.name);
      ++index;
    }
  };
  walk(layout.main.fields);
  if (layout.quirks & msg::kVariant) walk(msg::chosen_tail(layout, &record).fields);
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

LogReader::LogReader(LogSink &sink, std::string_view file) : sink_(sink), file_(file) {
  sink_.segment({file_, 1, 0, SegmentStart::kFile});
}

void LogReader::entry(const LogEntry &entry) {
  LibraryLine line = split_library_line(entry.message);
  if (is_notice(entry.priority, line.text)) {
    LogNotice notice;
    notice.file = file_;
    notice.line_number = line_number_;
    notice.time = entry.time;
    notice.priority = entry.priority;
    notice.text = line.text;
    sink_.notice(notice);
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
  ModemWrite write;
  SocketData data;
  Traffic traffic;
  MaskedPrint print;
  if (recognise_modem_write(line, write)) {
    modem_write(entry, write, may_be_cut);
  } else if (recognise_socket_data(line, data)) {
    socket_data(entry, data, header, may_be_cut);
  } else if (recognise_traffic(line, traffic)) {
    Pending &pending = pending_[thread];
    pending.channel.assign(traffic.socket);
    pending.direction = traffic.direction;
    pending.length = traffic.length;
    pending.armed = true;
  } else if (recognise_masked_print(line, print)) {
    take_line(entry, LineKind::kMaskedPrint, print.line, print.whole && !may_be_cut, true, std::nullopt,
              Direction::kUnknown);
  }
}

void LogReader::modem_write(const LogEntry &entry, const ModemWrite &write, bool may_be_cut) {
  ThreadKey thread{entry.pid, entry.tid};
  bool whole = write.whole && !may_be_cut;
  // After a write that left bytes behind (cut short or failed), the next
  // data line of the same thread shows the rest of the same line.
  bool continues = write_unfinished_[thread];
  write_unfinished_[thread] = whole && write.ret_read && write.ret != write.count;
  if (!continues) take_line(entry, LineKind::kModemWrite, write.line, whole, false, "modem", Direction::kOut);
}

void LogReader::socket_data(const LogEntry &entry, const SocketData &data, const Pending *header, bool may_be_cut) {
  bool whole = data.whole && !may_be_cut;
  // A text and its NUL make the count of its traffic line; printable's
  // escapes lengthen the text, so one with a backslash is not counted.
  bool counted = !whole || data.line.find('\\') != std::string_view::npos || header == nullptr ||
                 static_cast<int64_t>(data.line.size()) + 1 == header->length;
  if (header != nullptr && counted) {
    take_line(entry, LineKind::kSocketData, data.line, whole, false, header->channel, header->direction);
  } else {
    take_line(entry, LineKind::kSocketData, data.line, whole, false, std::nullopt, Direction::kUnknown);
  }
}

void LogReader::take_line(const LogEntry &entry, LineKind kind, std::string_view line, bool whole, bool masked,
                          std::optional<std::string_view> channel, Direction direction) {
  LogMessage message;
  message.file = file_;
  message.line_number = line_number_;
  message.time = entry.time;
  message.pid = entry.pid;
  message.tid = entry.tid;
  message.kind = kind;
  message.channel = channel;
  message.direction = direction;
  message.line = line;
  message.masked = masked;
  message.cut = !whole;
  if (whole) decode_message(message, scratch_);
  ++counts_.messages;
  if (!message.record) ++counts_.undecoded;
  sink_.message(message);
}

}  // namespace zu::logread
