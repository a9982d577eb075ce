#include "reader.h"

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include "msg/layout.h"

namespace zu::logread {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kDivider = "--------- ";
constexpr std::string_view kBeginningOf = "--------- beginning of ";
constexpr std::string_view kTailOfLog = "--------- tail end of log";
constexpr std::string_view kSectionStart = "------ ";
constexpr std::string_view kSectionEnd = " ------";
// A time earlier than the latest by more than this is a clock gone back;
// logcat's merge of its buffers can put entries a little out of order.
constexpr double kClockSlack = 1.0;
// Traffic lines kept per process where the layout shows no thread ids, and
// for how many entries of the capture an untagged one waits for its data.
constexpr size_t kTrafficKept = 8;
constexpr size_t kTrafficAge = 64;

// Whether the parsed masked text of field shows "***" in its place.
bool shows_mask(const zu_msg &record, const msg::Field &field) {
  if (field.kind != msg::Kind::Text || (field.mask != msg::Mask::Hidden && field.mask != msg::Mask::HiddenStored))
    return false;
  const char *text = msg::field_at<char *>(&record, field.offset);
  return text != nullptr && std::strcmp(text, msg::kMaskedText) == 0;
}

bool is_long_header_shape(std::string_view line) { return line.starts_with("[ ") && line.ends_with(" ]"); }

// The first and the last lane set in a 16-byte compare result, held as
// two little-endian words (not both 0).
size_t first_lane(const uint64_t (&words)[2]) {
  return words[0] != 0 ? std::countr_zero(words[0]) / 8 : 8 + std::countr_zero(words[1]) / 8;
}
size_t last_lane(const uint64_t (&words)[2]) {
  return words[1] != 0 ? 15 - std::countl_zero(words[1]) / 8 : 7 - std::countl_zero(words[0]) / 8;
}

// Where in text, from pos (a line start), the first line begins that the
// reader must see: one that holds "[d" (where the tag may begin) or "t p"
// (where a process may start), one that begins as a divider does or, when tagless, as an entry of a layout
// without tags may, or one longer than kMaxLineBytes; text.size() when
// there is none. newlines counts the line ends before it. One pass, 16
// bytes at a time, in place of a search for the tag and a count of lines.
size_t next_line_to_read(std::string_view text, size_t pos, bool tagless, size_t &newlines) {
  static_assert(std::endian::native == std::endian::little);
  using Bytes = unsigned char __attribute__((vector_size(16)));
  // A scalar added to a vector goes to every lane. (No function returns a
  // vector: on a 32-bit x86 target without SSE that would change the ABI.)
  const Bytes zero = {};
  const Bytes newline = zero + '\n', dash = zero + '-', bracket = zero + '[', d = zero + 'd', escape = zero + '\x1b',
              paren = zero + '(';
  static_assert(kProcessStartMark == "t p");
  const Bytes t = zero + 't', space = zero + ' ', letter_p = zero + 'p';
  const char *begin = text.data();
  const char *end = begin + text.size();
  const char *p = begin + pos;
  const char *line_start = p;
  newlines = 0;
  auto too_long = [&](const char *at) { return static_cast<size_t>(at - line_start) > kMaxLineBytes; };
  // Takes the line ends of p[0..last] into account; false at a line too long.
  auto pass = [&](size_t last) {
    for (size_t i = 0; i <= last; ++i) {
      if (p[i] != '\n') continue;
      if (too_long(p + i)) return false;
      line_start = p + i + 1;
      ++newlines;
    }
    return true;
  };
  // Each lane of counts adds 1 per line end, and is emptied into newlines
  // before it can overflow.
  Bytes counts = {};
  int rounds = 0;
  auto empty_counts = [&] {
    for (unsigned char lane : std::span<const unsigned char, 16>(reinterpret_cast<const unsigned char *>(&counts), 16))
      newlines += lane;
    counts = Bytes{};
    rounds = 0;
  };
  while (end - p >= 18) {
    Bytes here, next, after;
    std::memcpy(&here, p, 16);
    std::memcpy(&next, p + 1, 16);
    std::memcpy(&after, p + 2, 16);
    Bytes ends = reinterpret_cast<Bytes>(here == newline);
    Bytes starts = reinterpret_cast<Bytes>(next == dash);
    if (tagless) starts |= reinterpret_cast<Bytes>((next == bracket) | (next == escape) | (after == paren));
    Bytes events = (ends & starts) | (reinterpret_cast<Bytes>(here == bracket) & reinterpret_cast<Bytes>(next == d)) |
                   (reinterpret_cast<Bytes>((here == t) & (next == space)) & reinterpret_cast<Bytes>(after == letter_p));
    uint64_t end_words[2], event_words[2];
    std::memcpy(end_words, &ends, 16);
    std::memcpy(event_words, &events, 16);
    if ((event_words[0] | event_words[1]) != 0) {
      empty_counts();
      pass(first_lane(event_words));
      return line_start - begin;
    }
    if ((end_words[0] | end_words[1]) != 0) {
      if (too_long(p + first_lane(end_words))) {
        empty_counts();
        return line_start - begin;
      }
      counts -= ends;
      if (++rounds == 255) empty_counts();
      line_start = p + last_lane(end_words) + 1;
    }
    p += 16;
    if (too_long(p)) {
      empty_counts();
      return line_start - begin;
    }
  }
  empty_counts();
  for (; p < end; ++p) {
    std::string_view rest(p, static_cast<size_t>(end - p));
    if (rest.starts_with("[d") || rest.starts_with(kProcessStartMark)) return line_start - begin;
    if (*p != '\n') continue;
    if (!pass(0)) return line_start - begin;
    rest.remove_prefix(1);
    if (rest.starts_with('-') || (tagless && (rest.starts_with('[') || rest.starts_with('\x1b') ||
                                              (rest.size() > 1 && rest[1] == '('))))
      return line_start - begin;
  }
  if (too_long(end)) return line_start - begin;
  return text.size();
}

// The line that ends just before line_start (not 0) in text.
std::string_view previous_line(std::string_view text, size_t line_start) {
  const void *newline = memrchr(text.data(), '\n', line_start - 1);
  size_t start = newline != nullptr ? static_cast<const char *>(newline) - text.data() + 1 : 0;
  std::string_view line = text.substr(start, line_start - 1 - start);
  while (line.ends_with('\r')) line.remove_suffix(1);
  return strip_colour(line);
}

uint64_t entry_hash(const LogEntry &entry) {
  std::hash<std::string_view> hash;
  uint64_t h = hash(entry.message);
  h = h * 1000003 ^ hash(entry.time);
  h = h * 1000003 ^ static_cast<uint64_t>(entry.pid);
  return h * 1000003 ^ static_cast<uint64_t>(entry.tid);
}

}  // namespace

void decode_message(LogMessage &message, std::string &scratch) {
  scratch.assign(message.line);
  errno = 0;
  message.record.reset(zu_msg_parse(scratch.c_str()));
  // Out of memory, the parser finds no record either: that is no line
  // without a known keyword, but what the program's new-handler is for.
  if (!message.record && errno == ENOMEM) {
    if (std::new_handler out_of_memory = std::get_new_handler()) out_of_memory();
  }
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
      bool hidden = all_hidden || index >= form.count || shows_mask(record, form.fields[index]);
      if (hidden) message.hidden.push_back(field.name);
      ++index;
    }
  };
  walk(layout.main.fields);
  if (layout.quirks & msg::kVariant) walk(msg::chosen_tail(layout, &record).fields);
}

LogReader::LogReader(LogSink &sink, std::string_view file) : sink_(sink), file_(file) {
  sink_.segment({file_, 1, 0, SegmentStart::kFile});
}

bool LogReader::is_candidate(std::string_view rest) const {
  return rest.starts_with('-') ||
         (mode_ == Mode::kUndecided && (rest.starts_with('[') || rest.starts_with('\x1b') ||
                                        (rest.size() > 1 && rest[1] == '(')));
}

void LogReader::read(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t line_start = pos;
    if (!long_header_ && !section_started_ && !process_table_ && mode_ != Mode::kTagless &&
        !is_candidate(text.substr(pos))) {
      size_t newlines = 0;
      line_start = next_line_to_read(text, pos, mode_ == Mode::kUndecided, newlines);
      line_number_ += newlines;
      // The lines passed over may end with another tag's long-format header,
      // whose message the next line is, in this text or in the next one.
      if (line_start > pos)
        after_long_header_ = text[line_start - 1] == '\n' && is_long_header_shape(previous_line(text, line_start));
      if (line_start == text.size()) {
        if (text.back() != '\n') ++line_number_;  // a last line without its end
        return;
      }
    }
    const void *end = memchr(text.data() + line_start, '\n', text.size() - line_start);
    size_t line_end = end != nullptr ? static_cast<const char *>(end) - text.data() : text.size();
    take_line(text.substr(line_start, line_end - line_start), end == nullptr);
    pos = line_end + 1;
  }
}

void LogReader::unreadable_line() {
  ++line_number_;
  ++counts_.unreadable;
  after_long_header_ = false;
  long_header_.reset();
  section_started_ = false;
  process_table_.reset();
  sink_.unreadable({file_, line_number_, "longer than a log entry"});
}

void LogReader::take_line(std::string_view line, bool last_of_input) {
  if (line.size() > kMaxLineBytes) return unreadable_line();
  ++line_number_;
  last_of_input_ = last_of_input;
  while (line.ends_with('\r')) line.remove_suffix(1);
  line = strip_colour(line);
  bool after_long_header = after_long_header_;
  after_long_header_ = false;
  if (long_header_) {  // the message of a long-format entry
    LogEntry header = *long_header_;
    long_header_.reset();
    header.time = long_time_;
    header.message = line;
    entry(header);
    return;
  }
  if (process_table_ || section_started_) {
    if (process_table_line(line)) return;
  }
  if (line.starts_with(kDivider)) return divider(line);
  if (line.starts_with(kSectionStart) && line.ends_with(kSectionEnd)) return section(line);
  LogEntry found;
  if (line.ends_with(kProcessTagEnd)) {
    ++counts_.library_lines;
    if (!recognise_process_entry(line, found)) return;
    mode_ = Mode::kTagged;
    return entry(found);
  }
  size_t tag_at = line.find(kLibraryTag);
  if (tag_at != npos) {
    ++counts_.library_lines;
    EntryShape shape = recognise_entry(line, tag_at, found);
    // A line inside the message of another tag's long-format entry quotes.
    if (shape == EntryShape::kNone || (after_long_header && shape == EntryShape::kEntry)) return;
    mode_ = Mode::kTagged;
    if (shape == EntryShape::kEntry) return entry(found);
    long_time_.assign(found.time);
    long_header_ = found;
    return;
  }
  ProcessName process;
  if (recognise_process_start(line, after_long_header, process)) return name_process(process);
  if (is_long_header_shape(line)) {
    after_long_header_ = true;
    return;
  }
  if (mode_ == Mode::kTagged || after_long_header) return;
  // The thread and raw layouts: the library's lines by their sub-tag.
  if (!recognise_thread_entry(line, found)) {
    found = LogEntry{};
    found.message = line;
  }
  if (!is_library_subtag(split_library_line(found.message).subtag)) return;
  ++counts_.library_lines;
  mode_ = Mode::kTagless;
  entry(found);
}

// A process table is the first thing in its section of a bug report; its
// rows end at the first line that is none.
bool LogReader::process_table_line(std::string_view line) {
  const bool section_started = section_started_;
  section_started_ = false;
  if (process_table_) {
    ProcessName row;
    if (recognise_process_row(line, *process_table_, row)) {
      if (!row.name.empty()) name_process(row);
      return true;
    }
    process_table_.reset();
    return false;
  }
  ProcessTable table;
  if (!section_started || !recognise_process_table(line, table)) return false;
  process_table_ = table;
  return true;
}

void LogReader::name_process(const ProcessName &process) {
  if (names_.size() == kMaxNamedPids && !names_.contains(process.pid)) return;
  std::string &known = names_[process.pid];
  if (known == process.name) return;
  known.assign(process.name);
  sink_.process_name({file_, line_number_, segment_, process.pid, known});
}

void LogReader::divider(std::string_view line) {
  if (line.starts_with(kTailOfLog)) return section(line);
  if (!line.starts_with(kBeginningOf)) return;
  std::string_view buffer = line.substr(kBeginningOf.size());
  // logcat names each buffer once as it starts; naming one again, it has
  // started anew.
  if (std::find(buffers_.begin(), buffers_.end(), buffer) != buffers_.end()) {
    buffers_.clear();
    start_segment(SegmentStart::kDivider);
  }
  buffers_.emplace_back(buffer);
}

// A section of a bug report, or a tombstone's tail of the log: another
// capture, whose entries may repeat those of earlier ones.
void LogReader::section(std::string_view) {
  bug_report_ = true;
  earlier_sections_.merge(this_section_);
  this_section_.clear();
  buffers_.clear();
  start_segment(SegmentStart::kSection);
  section_started_ = true;
}

bool LogReader::repeated(const LogEntry &entry) {
  if (!bug_report_) return false;
  uint64_t hash = entry_hash(entry);
  if (earlier_sections_.contains(hash)) return true;
  this_section_.insert(hash);
  return false;
}

void LogReader::start_segment(SegmentStart why) {
  ++segment_;
  last_time_.clear();
  last_seconds_.reset();
  last_month_ = 0;
  traffic_.clear();
  write_unfinished_.clear();
  // A log begun anew or a clock gone back may be another boot, whose pids
  // are other processes; a bug report's sections are one boot.
  if (why != SegmentStart::kSection) names_.clear();
  sink_.segment({file_, line_number_, segment_, why});
}

// The entry's time on the file's clock; a clock gone back starts a segment.
void LogReader::clock(const LogEntry &entry) {
  // Entries come in bursts of one time: read each time once.
  if (timed_ && entry.time == last_time_) return;
  last_time_.assign(entry.time);
  timed_ = !entry.time.empty() && read_time(entry.time, year_, time_);
  if (!timed_) return;
  if (!time_.dated && last_month_ == 12 && time_.month == 1) {  // a new year
    ++year_;
    read_time(entry.time, year_, time_);
  }
  if (last_seconds_ && time_.seconds < *last_seconds_ - kClockSlack) start_segment(SegmentStart::kClockBack);
  if (!last_seconds_ || time_.seconds > *last_seconds_) last_seconds_ = time_.seconds;
  if (!time_.dated) last_month_ = time_.month;
}

LogPlace LogReader::place(const LogEntry &entry) const {
  LogPlace place{file_, line_number_, segment_, entry.time, std::nullopt};
  if (timed_) place.seconds = time_.seconds;
  return place;
}

void LogReader::entry(const LogEntry &entry) {
  if (repeated(entry)) {
    ++counts_.repeats;
    return;
  }
  ++counts_.entries;
  clock(entry);
  LibraryLine line = split_library_line(entry.message);
  if (is_notice(entry.priority, line.text)) {
    LogNotice notice;
    static_cast<LogPlace &>(notice) = place(entry);
    notice.priority = entry.priority;
    notice.text = line.text;
    sink_.notice(notice);
  }
  // A message as long as the longest liblog writes may have lost its end.
  bool may_be_cut = entry.message.size() >= kLogPrintMax;
  ModemWrite write;
  SocketData data;
  logread::Traffic traffic_line;
  MaskedPrint print;
  if (recognise_modem_write(line, write)) {
    modem_write(entry, write, may_be_cut);
  } else if (recognise_socket_data(line, data)) {
    socket_data(entry, line, data, may_be_cut);
  } else if (recognise_traffic(line, traffic_line)) {
    return traffic(entry, line, traffic_line);
  } else if (recognise_masked_print(line, print)) {
    take_message(entry, LineKind::kMaskedPrint, print.line, print.whole && !may_be_cut, true, nullptr, false);
  }
  // With thread ids, a data line follows its traffic line with nothing of
  // the same thread between: any other line ends the wait.
  if (entry.tid >= 0 && !traffic_.empty()) traffic_.erase({entry.pid, entry.tid});
}

void LogReader::traffic(const LogEntry &entry, const LibraryLine &line, const logread::Traffic &found) {
  std::vector<Traffic> &waiting = traffic_[{entry.pid, entry.tid}];
  // A thread's traffic line that no data line followed is passed by its
  // next one: a plain receive, or a buffer sent with its length. Where
  // neither thread ids nor thread tags tell the threads apart, a traffic
  // line waits until kTrafficAge entries later.
  bool same_thread_known = entry.tid >= 0 || !line.thread_tag.empty();
  std::erase_if(waiting, [&](const Traffic &t) {
    return (same_thread_known && t.thread_tag == line.thread_tag) || counts_.entries - t.entry > kTrafficAge;
  });
  if (waiting.size() == kTrafficKept) waiting.erase(waiting.begin());
  waiting.push_back(
      {std::string(line.thread_tag), std::string(found.socket), found.direction, found.length, counts_.entries});
}

// The traffic line a data line belongs to. With thread ids it is the
// thread's own traffic line right before it; without, one of the process's
// waiting traffic lines with the same thread tag. Either way the count must
// agree: a text and its NUL. printable's escapes lengthen the text, so one
// with a backslash is not counted. Several that agree on channel and
// direction are one answer (the oldest is taken); several that do not are
// ambiguous.
LogReader::Owner LogReader::owner_of(const LogEntry &entry, const LibraryLine &line, const SocketData &data) {
  Owner owner;
  auto waiting = traffic_.find({entry.pid, entry.tid});
  if (waiting == traffic_.end()) return owner;
  bool uncounted = data.line.find('\\') != npos;
  int64_t count = static_cast<int64_t>(data.line.size()) + 1;
  const Traffic *same_thread = nullptr;
  for (const Traffic &traffic : waiting->second) {
    if (traffic.thread_tag != line.thread_tag) continue;
    same_thread = &traffic;
    if (!uncounted && data.whole && traffic.length != count) continue;
    if (owner.traffic == nullptr) {
      owner.traffic = &traffic;
    } else if (owner.traffic->channel != traffic.channel || owner.traffic->direction != traffic.direction) {
      owner.ambiguous = true;
    }
  }
  if (owner.ambiguous) owner.traffic = nullptr;
  // The one traffic line of its thread, whose count is longer than the
  // text: the text may be cut.
  if (owner.traffic == nullptr && !owner.ambiguous && same_thread != nullptr &&
      waiting->second.size() == 1 && !uncounted && same_thread->length > count) {
    owner.traffic = same_thread;
    owner.short_of_count = true;
  }
  return owner;
}

void LogReader::modem_write(const LogEntry &entry, const ModemWrite &write, bool may_be_cut) {
  ThreadKey thread{entry.pid, entry.tid};
  bool whole = write.whole && !may_be_cut;
  // After a write that left bytes behind (cut short or failed), the next
  // data line of the same thread shows the rest of the same line.
  bool continues = write_unfinished_[thread];
  write_unfinished_[thread] = whole && write.ret_read && write.ret != write.count;
  if (continues) return;
  static const Traffic kModem{{}, "modem", Direction::kOut, 0, 0};
  take_message(entry, LineKind::kModemWrite, write.line, whole, false, &kModem, false);
}

void LogReader::socket_data(const LogEntry &entry, const LibraryLine &line, const SocketData &data, bool may_be_cut) {
  Owner owner = owner_of(entry, line, data);
  bool whole = data.whole && !may_be_cut;
  if (owner.short_of_count) {
    // Shorter than its count: cut, where the log may have cut it (at a
    // length liblog cuts at, or at the end of a capture cut short);
    // otherwise the data line of another traffic line.
    if (entry.message.size() >= kAndroidLogPrintMax || last_of_input_) {
      whole = false;
    } else {
      owner.traffic = nullptr;
    }
  }
  Traffic owner_copy;
  if (owner.traffic != nullptr) {
    owner_copy = *owner.traffic;
    auto &waiting = traffic_[{entry.pid, entry.tid}];
    waiting.erase(waiting.begin() + (owner.traffic - waiting.data()));
  }
  take_message(entry, LineKind::kSocketData, data.line, whole, false, owner.traffic ? &owner_copy : nullptr,
               owner.ambiguous);
}

void LogReader::take_message(const LogEntry &entry, LineKind kind, std::string_view line, bool whole, bool masked,
                             const Traffic *traffic, bool ambiguous) {
  LogMessage message;
  static_cast<LogPlace &>(message) = place(entry);
  message.pid = entry.pid;
  message.tid = entry.tid;
  if (!names_.empty()) {
    auto known = names_.find(entry.pid);
    if (known != names_.end()) message.process = known->second;
  }
  message.kind = kind;
  if (traffic != nullptr) {
    message.channel = traffic->channel;
    message.direction = traffic->direction;
  }
  message.ambiguous = ambiguous;
  message.line = line;
  message.masked = masked;
  message.cut = !whole;
  if (whole) decode_message(message, scratch_);
  ++counts_.messages;
  if (!message.record) ++counts_.undecoded;
  sink_.message(message);
}

}  // namespace zu::logread
