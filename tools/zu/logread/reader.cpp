#include "reader.h"

#include <cstring>

#include "decoding.h"
#include "drop_marks.h"
#include "skim.h"

namespace zu::logread {
namespace {

constexpr size_t npos = std::string_view::npos;
constexpr std::string_view kDivider = "--------- ";
constexpr std::string_view kBeginningOf = "--------- beginning of ";
constexpr std::string_view kTailOfLog = "--------- tail end of log";
constexpr std::string_view kSectionStart = "------ ";
constexpr std::string_view kSectionEnd = " ------";

}  // namespace

LogReader::LogReader(LogSink &sink, std::string_view file) : out_(sink), file_(file) {
  out_.segment({file_, 1, 0, SegmentStart::kFile});
}

void LogReader::read(std::string_view text) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t line_start = pos;
    if (!long_header_ && !open_entry_ && !processes_.in_table() && !reads_every_line() &&
        !begins_line_to_read(text.substr(pos), mode_ == Mode::kUndecided)) {
      size_t newlines = 0;
      line_start = next_line_to_read(text, pos, mode_ == Mode::kUndecided, newlines);
      line_number_ += newlines;
      // The lines passed over may end with another tag's long-format header,
      // whose message the next line is, in this text or in the next one.
      if (line_start > pos) after_long_header_ = follows_long_header(text, line_start);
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

void LogReader::next_file(std::string_view file) {
  close_open_entry();
  file_ = file;
  line_number_ = 0;
  out_.segment({file_, 1, clock_.segment(), SegmentStart::kNextFile});
}

void LogReader::unreadable_line() {
  close_open_entry();
  ++line_number_;
  ++counts_.unreadable;
  after_long_header_ = false;
  long_header_.reset();
  processes_.interrupt();
  out_.unreadable({file_, line_number_, "longer than a log entry"});
}

void LogReader::finish() {
  close_open_entry();
  out_.settle_all();
}

void LogReader::take_line(std::string_view line, bool last_of_input) {
  if (line.size() > kMaxLineBytes) return unreadable_line();
  ++line_number_;
  last_of_input_ = last_of_input;
  while (line.ends_with('\r')) line.remove_suffix(1);
  // Only pidcat colours inside a line: other lines are spared the search.
  line = mode_ == Mode::kPidcat ? strip_all_colour(line, plain_) : strip_colour(line);
  if (continues_indented(line)) return;
  bool after_long_header = after_long_header_;
  after_long_header_ = false;
  if (long_header_) {  // the message of a long-format entry
    LogEntry header = *long_header_;
    long_header_.reset();
    header.time = long_time_;
    header.message = line;
    entry(header);
    if (open_entry_) long_message_ = header;
    return;
  }
  if (long_message_) {  // more lines of a long-format entry's message, up to a blank line or a header
    LogEntry header = *long_message_;
    long_message_.reset();
    if (!line.empty() && open_entry_ && !is_long_header_shape(line)) {
      header.message = line;
      // A line of its own sub-tag is read as an entry of its own (see
      // continues_open_entry): a line of the library.
      if (!split_library_line(line).subtag.empty()) ++counts_.library_lines;
      entry(header);
      if (open_entry_) long_message_ = header;
      return;
    }
  }
  if (processes_.in_table()) {
    ProcessName row;
    if (processes_.table_line(line, row)) {
      if (!row.name.empty()) name_process(row);
      return;
    }
  }
  if (mode_ == Mode::kPidcat && pidcat_line(line)) return;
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
    if (shape == EntryShape::kNone && mode_ != Mode::kPidcat && line.find('\x1b') != npos) {  // pidcat's first line
      line = strip_all_colour(line, plain_);
      tag_at = line.find(kLibraryTag);
      if (tag_at != npos) shape = recognise_entry(line, tag_at, found);
    }
    // A line inside the message of another tag's long-format entry quotes.
    if (shape == EntryShape::kNone || (after_long_header && shape == EntryShape::kEntry)) return;
    mode_ = found.indented == Indented::kWrap ? Mode::kPidcat : Mode::kTagged;
    if (mode_ == Mode::kPidcat) pidcat_column_ = found.message_column;
    if (!found.package.empty() && !found.package.starts_with("pid-")) name_process({found.pid, found.package});
    if (shape == EntryShape::kEntry) return entry(found);
    long_time_.assign(found.time);
    long_header_ = found;
    return;
  }
  if (drop_mark_of_other_tag(line)) return;
  ProcessName process;
  if (recognise_process_start(line, after_long_header, process)) return name_process(process);
  if (is_long_header_shape(line)) {
    after_long_header_ = true;
    return;
  }
  if (mode_ == Mode::kTagged || mode_ == Mode::kPidcat || after_long_header) return;
  // The thread, compact and raw layouts: the library's lines by their sub-tag.
  if (!recognise_thread_entry(line, found) && !recognise_compact_entry(line, found)) {
    found = LogEntry{};
    found.message = line;
  }
  if (!is_library_subtag(split_library_line(found.message).subtag)) {
    // Without a tag, the rest of an entry left open shows by its header.
    if (open_entry_) continues_open_entry(found);
    return;
  }
  ++counts_.library_lines;
  mode_ = Mode::kTagless;
  entry(found);
}

void LogReader::name_process(const ProcessName &process) {
  if (const std::string *known = processes_.name(process))
    out_.process_name({file_, line_number_, clock_.segment(), process.pid, *known});
}

void LogReader::divider(std::string_view line) {
  close_open_entry();
  if (line.starts_with(kTailOfLog)) return section(line);
  if (!line.starts_with(kBeginningOf)) return;
  if (clock_.buffer_begins(line.substr(kBeginningOf.size()))) segment_started(SegmentStart::kDivider);
}

// A section of a bug report, or a tombstone's tail of the log: another
// capture, whose entries may repeat those of earlier ones.
void LogReader::section(std::string_view) {
  close_open_entry();
  repeats_.start_section();
  clock_.start_section();
  segment_started(SegmentStart::kSection);
  processes_.section_started();
}

// The clocks have started a segment: pairing starts afresh.
void LogReader::segment_started(SegmentStart why) {
  pairing_.clear();
  out_.settle_all();
  // A log begun anew or a clock gone back may be another boot, whose pids
  // are other processes; a bug report's sections are one boot.
  if (why != SegmentStart::kSection) {
    processes_.forget();
    library_pids_.clear();
    last_library_pid_.reset();
  }
  out_.segment({file_, line_number_, clock_.segment(), why});
}

LogPlace LogReader::place(const LogEntry &entry) const {
  return {file_, entry_line_, clock_.segment(), entry.time, clock_.seconds()};
}

void LogReader::entry(const LogEntry &entry) {
  if (continues_open_entry(entry)) return;
  if (repeats_.repeated(entry)) {
    ++counts_.repeats;
    return;
  }
  ++counts_.entries;
  entry_line_ = line_number_;
  if (clock_.read(entry)) segment_started(SegmentStart::kClockBack);
  read_entry(entry, true);
}

// A line of the same header right after an entry left open is the rest of
// its message, unless it opens a library line of its own (the thread's next
// entry, in the same millisecond).
bool LogReader::continues_open_entry(const LogEntry &entry) {
  if (!open_entry_) return false;
  const LogEntry &open = open_entry_->entry;
  if (open.time != entry.time || open.pid != entry.pid || open.tid != entry.tid || open.priority != entry.priority ||
      !split_library_line(entry.message).subtag.empty()) {
    close_open_entry();
    return false;
  }
  extend_open_entry("\n", entry.message);
  return true;
}

// A line indented to the column of the message of an entry left open, in
// the forms that print the rest of a message so, is its rest.
bool LogReader::continues_indented(std::string_view line) {
  std::string_view rest;
  if (!open_entry_ || open_entry_->entry.indented == Indented::kNo ||
      !indented_rest(line, open_entry_->entry.message_column, rest))
    return false;
  extend_open_entry(open_entry_->entry.indented == Indented::kLines ? "\n" : "", rest);
  return true;
}

// Adds rest to the open entry's message behind separator; reads the entry
// once it shows that it ends.
void LogReader::extend_open_entry(std::string_view separator, std::string_view rest) {
  open_entry_->message += separator;
  open_entry_->message += rest;
  open_entry_->entry.message = open_entry_->message;
  if (last_of_input_ || !goes_on(split_library_line(open_entry_->message))) close_open_entry();
}

// In pidcat's output: its lines of a process's start and end, and the
// lines whose tag column is blank, which repeat the tag of the line before.
// False for a line to read as any other.
bool LogReader::pidcat_line(std::string_view line) {
  std::string_view name;
  int64_t pid = -1;
  switch (recognise_pidcat_process(line, name, pid)) {
    case PidcatProcess::kCreated:
      close_open_entry();
      created_.assign(name);
      return true;
    case PidcatProcess::kPid:
      if (!created_.empty()) name_process({pid, created_});
      created_.clear();
      return true;
    case PidcatProcess::kEnded:
      // What waited on the process's later lines waits no more.
      close_open_entry();
      pairing_.clear();
      out_.settle_all();
      return true;
    case PidcatProcess::kNone:
      break;
  }
  LogEntry found;
  if (pidcat_column_ != 0 && recognise_pidcat_repeat(line, pidcat_column_, found)) {
    ++counts_.library_lines;
    entry(found);
    return true;
  }
  // Blank lines set off a process's lines; lines indented as a message
  // goes on go on with another's.
  std::string_view rest;
  if (line.empty() || indented_rest(line, pidcat_column_, rest)) return true;
  pidcat_column_ = 0;
  return false;
}

// Reads the open entry as it stands.
void LogReader::close_open_entry() {
  if (!open_entry_) return;
  OpenEntry open = std::move(*open_entry_);
  open_entry_.reset();
  open.entry.time = open.time;
  open.entry.message = open.message;
  size_t line = entry_line_;
  entry_line_ = open.line_number;
  read_entry(open.entry, false);
  entry_line_ = line;
}

// may_continue: the entry may be the first line of several.
void LogReader::read_entry(const LogEntry &entry, bool may_continue) {
  LibraryLine line = split_library_line(entry.message);
  // What the line carries, recognised once, for the wait below and for
  // reading it (as goes_on would).
  ModemWrite write;
  SocketData data;
  MaskedPrint print;
  const bool is_write = recognise_modem_write(line, write);
  const bool is_data = !is_write && recognise_socket_data(line, data);
  const bool is_print = !is_write && !is_data && recognise_masked_print(line, print);
  const bool cut_short = is_write ? !write.whole : (is_data ? !data.whole : is_print && !print.whole);
  // A message cut where the next line may go on with it waits for that
  // line; liblog's own cut is no line end.
  if (may_continue && !last_of_input_ && (entry.pid >= 0 || !entry.time.empty() || entry.indented != Indented::kNo) &&
      entry.message.size() < kAndroidLogPrintMax && cut_short) {
    open_entry_ = OpenEntry{entry, std::string(entry.time), std::string(entry.message), entry_line_};
    open_entry_->entry.time = open_entry_->time;
    open_entry_->entry.message = open_entry_->message;
    return;
  }
  out_.entry(entry, line);
  if (last_library_pid_ != entry.pid) {
    library_pids_.insert(entry.pid);
    last_library_pid_ = entry.pid;
  }
  DropMark mark;
  if (recognise_chatty(entry.message, mark)) return dropped(entry, mark);
  if (is_notice(entry.priority, line.text)) {
    LogNotice notice;
    static_cast<LogPlace &>(notice) = place(entry);
    notice.priority = entry.priority;
    notice.text = line.text;
    out_.notice(notice);
  }
  // A message as long as the longest liblog writes may have lost its end.
  bool may_be_cut = entry.message.size() >= kLogPrintMax;
  Traffic traffic_line;
  if (is_write) {
    modem_write(entry, line, write, may_be_cut);
  } else if (is_data) {
    socket_data(entry, line, data, may_be_cut);
  } else if (recognise_traffic(line, traffic_line)) {
    return pairing_.traffic(entry, line, traffic_line, counts_.entries);
  } else if (is_print) {
    take_message(entry, line, LineKind::kMaskedPrint, print.line, print.whole && !may_be_cut, true, nullptr, false);
  }
  pairing_.other_line(entry);
}

// The log daemon's chatty line and liblog's event carry tags of their own.
bool LogReader::drop_mark_of_other_tag(std::string_view line) {
  LogEntry found;
  DropMark mark;
  if (recognise_entry_of(line, kChattyTag, found) && recognise_chatty(found.message, mark)) {
  } else if (recognise_entry_of(line, kLiblogTag, found) && recognise_liblog_drop(found.message, mark)) {
  } else {
    return false;
  }
  entry_line_ = line_number_;
  if (clock_.read(found)) segment_started(SegmentStart::kClockBack);
  dropped(found, mark);
  return true;
}

// A mark of a process of the library, known by its pid or, where the log
// shows none, by the name the capture gave it; other processes' marks are
// passed by.
void LogReader::dropped(const LogEntry &entry, const DropMark &mark) {
  bool ours = library_pids_.contains(entry.pid);
  if (entry.pid < 0 && !mark.process.empty()) {
    ours = false;
    for (int64_t pid : library_pids_) {
      std::string_view name = processes_.name_of(pid);
      if (!name.empty() && (name == mark.process || name.ends_with("/" + std::string(mark.process)) ||
                            (mark.process.size() >= 15 && name.starts_with(mark.process))))
        ours = true;
    }
  }
  if (!ours) return;
  pairing_.dropped(entry.pid, entry.tid);
  LogDropped drop;
  static_cast<LogPlace &>(drop) = place(entry);
  drop.pid = entry.pid;
  drop.tid = entry.tid;
  drop.process = mark.process;
  drop.count = mark.count;
  drop.why = mark.why;
  out_.dropped(drop);
}

void LogReader::modem_write(const LogEntry &entry, const LibraryLine &line, const ModemWrite &write,
                            bool may_be_cut) {
  bool whole = write.whole && !may_be_cut;
  // A write that failed (or wrote part of the line) is tried again: the
  // thread's next data line shows the same line, or its rest.
  bool unfinished = whole && write.ret_read && write.ret != write.count;
  if (out_.continues_write(entry, line, unfinished)) return;
  static const Channel kModem{"modem", Direction::kOut};
  take_message(entry, line, LineKind::kModemWrite, write.line, whole, false, &kModem, false, unfinished);
}

void LogReader::socket_data(const LogEntry &entry, const LibraryLine &line, const SocketData &data, bool may_be_cut) {
  // Where the log may have cut the line: at a length liblog cuts at, or at
  // the end of a capture cut short.
  bool log_may_cut = entry.message.size() >= kAndroidLogPrintMax || last_of_input_;
  DataOwner owner = pairing_.data(entry, line, data, log_may_cut);
  bool whole = data.whole && !may_be_cut && !owner.cut;
  take_message(entry, line, LineKind::kSocketData, data.line, whole, false,
               owner.channel ? &*owner.channel : nullptr, owner.ambiguous);
}

void LogReader::take_message(const LogEntry &entry, const LibraryLine &from, LineKind kind, std::string_view line,
                             bool whole, bool masked, const Channel *channel, bool ambiguous, bool unfinished) {
  LogMessage message;
  static_cast<LogPlace &>(message) = place(entry);
  message.pid = entry.pid;
  message.tid = entry.tid;
  message.process = processes_.name_of(entry.pid);
  message.kind = kind;
  if (channel != nullptr) {
    message.channel = channel->name;
    message.direction = channel->direction;
  }
  message.ambiguous = ambiguous;
  message.line = line;
  message.masked = masked;
  message.cut = !whole;
  if (whole) decode_message(message, scratch_);
  ++counts_.messages;
  if (!message.record) ++counts_.undecoded;
  if (unfinished) return out_.hold_write(std::move(message), from.thread_tag);
  if (message.direction == Direction::kOut && kind == LineKind::kSocketData)
    return out_.hold_send(std::move(message), from.thread_tag);
  out_.message(std::move(message));
}

}  // namespace zu::logread
