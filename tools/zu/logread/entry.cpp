#include "entry.h"

#include <array>
#include <cstring>

namespace zu::logread {
namespace {

constexpr std::string_view kPriorities = "VDIWEFS";
constexpr std::string_view kStudioLevels = "VDIWEA";  // A: assert, logcat's F
constexpr std::string_view kPidcatLevels = "VDIWEF";
constexpr std::string_view kColourEnd = "\x1b[0m";
constexpr size_t npos = std::string_view::npos;

// Plain loops: string_view's find_first_of and kin call memchr once per
// character, which made them most of the cost of a library line, and even
// its find of one character calls memchr, costly on a few bytes.
bool is_blank(char c) { return c == ' ' || c == '\t'; }

size_t first_blank(std::string_view text, size_t from = 0) {
  for (size_t i = from; i < text.size(); ++i) {
    if (is_blank(text[i])) return i;
  }
  return npos;
}

size_t first_non_blank(std::string_view text, size_t from = 0) {
  for (size_t i = from; i < text.size(); ++i) {
    if (!is_blank(text[i])) return i;
  }
  return npos;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// Whether set holds c.
bool holds(std::string_view set, char c) {
  for (char member : set) {
    if (member == c) return true;
  }
  return false;
}

size_t first_of(std::string_view text, char c) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == c) return i;
  }
  return npos;
}

bool is_priority(char c) { return holds(kPriorities, c); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// A decimal of at most 10 digits (pids and tids), the whole of text; a
// minus before zeros is taken, as from_chars takes it. A plain loop: the
// ids of every entry of the library are read.
bool parse_id(std::string_view text, int64_t &value) {
  if (text.empty() || text.size() > 10) return false;
  const bool minus = text[0] == '-';
  if (text.size() == (minus ? 1 : 0)) return false;
  int64_t read = 0;
  for (size_t i = minus ? 1 : 0; i < text.size(); ++i) {
    if (!is_digit(text[i])) return false;
    read = read * 10 + (text[i] - '0');
  }
  if (minus && read != 0) return false;
  value = read;
  return true;
}

// The last blank-separated word of text, taken off it.
std::string_view pop_word(std::string_view &text) {
  text = trim(text);
  size_t start = text.size();
  while (start > 0 && !is_blank(text[start - 1])) --start;
  std::string_view word = text.substr(start);
  text = text.substr(0, start);
  return word;
}

// The time at the start of head ("03-14 09:26:53.015", "2026-03-14 ...",
// with a zone "+0000", or epoch seconds "1773480413.015"); what follows it
// (a uid) stays in rest. False when head starts with no time.
bool split_time(std::string_view head, std::string_view &time, std::string_view &rest) {
  head = trim(head);
  size_t end = first_blank(head);
  std::string_view first = head.substr(0, end);
  if (first.empty() || !is_digit(first[0])) return false;
  if (first_of(first, '-') != npos) {  // a date, then the clock
    size_t clock = first_non_blank(head, end == npos ? head.size() : end);
    if (clock == npos || !is_digit(head[clock])) return false;
    end = first_blank(head, clock);
    size_t zone = end == npos ? end : first_non_blank(head, end);
    if (zone != npos && (head[zone] == '+' || head[zone] == '-') && zone + 5 <= head.size() &&
        is_digit(head[zone + 1])) {
      end = first_blank(head, zone);
    }
  }
  time = head.substr(0, end);
  rest = end == npos ? std::string_view{} : head.substr(end);
  return true;
}

// Whether text holds at most one blank-separated word (a uid).
bool one_word_at_most(std::string_view text) {
  text = trim(text);
  return first_blank(text) == npos;
}

// "P(" and numbers separated by ':' (the last ones the pid, or pid and
// tid), ") " and the message: the process and thread layouts. ids is the
// number of ids wanted at the end (1: pid; 2: pid, tid); one more in front
// is a uid.
bool ids_header(std::string_view line, size_t ids, LogEntry &entry, std::string_view &message) {
  if (line.size() < 4 || !is_priority(line[0]) || line[1] != '(') return false;
  size_t close = line.find(") ", 2);
  if (close == npos) return false;
  std::string_view inside = line.substr(2, close - 2);
  int64_t numbers[3];
  size_t count = 0;
  for (;;) {
    size_t colon = inside.find(':');
    if (count == 3 || !parse_id(trim(inside.substr(0, colon)), numbers[count])) return false;
    ++count;
    if (colon == npos) break;
    inside.remove_prefix(colon + 1);
  }
  if (count != ids && count != ids + 1) return false;
  entry.priority = line[0];
  entry.pid = numbers[count - ids];
  if (ids == 2) entry.tid = numbers[count - 1];
  message = line.substr(close + 2);
  return true;
}

// Reads the digits of text from at on, at least one and at most 10 (as
// parse_id takes them), as an id.
bool read_id(std::string_view text, size_t &at, int64_t &id) {
  size_t start = at;
  int64_t read = 0;
  for (; at < text.size() && is_digit(text[at]); ++at) read = read * 10 + (text[at] - '0');
  if (at == start || at - start > 10) return false;
  id = read;
  return true;
}

// The head that logcat writes by default, "MM-DD HH:MM:SS.mmm  PID  TID",
// read in one pass; false for any other, which the general reading takes
// (it reads this one as this does).
bool usual_threadtime_head(std::string_view head, LogEntry &entry) {
  constexpr std::string_view kClock = "00-00 00:00:00.";  // 0: a digit
  if (head.size() < kClock.size()) return false;
  for (size_t i = 0; i < kClock.size(); ++i) {
    if (kClock[i] == '0' ? !is_digit(head[i]) : head[i] != kClock[i]) return false;
  }
  size_t at = kClock.size();
  while (at < head.size() && is_digit(head[at])) ++at;
  const size_t time_end = at;
  auto spaces = [&] {
    size_t start = at;
    while (at < head.size() && head[at] == ' ') ++at;
    return at > start;
  };
  int64_t pid = 0, tid = 0;
  if (!spaces() || !read_id(head, at, pid) || !spaces() || !read_id(head, at, tid) || at != head.size())
    return false;
  entry.time = head.substr(0, time_end);
  entry.pid = pid;
  entry.tid = tid;
  return true;
}

// "TIME [UID] PID TID P " before the tag, ": " after it.
// tag_end: where the tag and the blanks that pad it end.
EntryShape threadtime(std::string_view line, size_t tag_at, size_t tag_end, LogEntry &entry) {
  std::string_view head = line.substr(0, tag_at);
  if (head.size() < 3 || head.back() != ' ' || !is_priority(head[head.size() - 2]) || head[head.size() - 3] != ' ')
    return EntryShape::kNone;
  entry.priority = head[head.size() - 2];
  head.remove_suffix(3);
  if (usual_threadtime_head(head, entry)) {
    entry.message = line.substr(tag_end + 2);
    return EntryShape::kEntry;
  }
  if (!parse_id(pop_word(head), entry.tid) || !parse_id(pop_word(head), entry.pid)) return EntryShape::kNone;
  std::string_view uid;
  if (!split_time(head, entry.time, uid) || !one_word_at_most(uid)) return EntryShape::kNone;
  entry.message = line.substr(tag_end + 2);
  return EntryShape::kEntry;
}

// "P/" before the tag, ": " after it.
EntryShape tag_only(std::string_view line, size_t tag_at, size_t tag_end, LogEntry &entry) {
  if (tag_at != 2 || line[1] != '/' || !is_priority(line[0])) return EntryShape::kNone;
  entry.priority = line[0];
  entry.message = line.substr(tag_end + 2);
  return EntryShape::kEntry;
}

// "[TIME ]P/" before the tag, "( [UID:]PID): " after it.
EntryShape brief(std::string_view line, size_t tag_at, size_t tag_end, LogEntry &entry) {
  if (tag_at < 2 || line[tag_at - 1] != '/' || !is_priority(line[tag_at - 2])) return EntryShape::kNone;
  entry.priority = line[tag_at - 2];
  std::string_view head = trim(line.substr(0, tag_at - 2));
  std::string_view rest;
  if (!head.empty() && (!split_time(head, entry.time, rest) || !trim(rest).empty())) return EntryShape::kNone;
  std::string_view tail = line.substr(tag_end);
  size_t close = tail.find("): ");
  if (tail.empty() || tail[0] != '(' || close == std::string_view::npos) return EntryShape::kNone;
  std::string_view ids = tail.substr(1, close - 1);
  if (size_t colon = ids.find(':'); colon != std::string_view::npos) ids = ids.substr(colon + 1);
  if (!parse_id(trim(ids), entry.pid)) return EntryShape::kNone;
  entry.message = tail.substr(close + 3);
  return EntryShape::kEntry;
}

// "[ TIME [UID] PID:TID P/TAG ]"; the message is on the next line.
EntryShape long_header(std::string_view line, size_t tag_at, LogEntry &entry) {
  if (!line.starts_with("[ ") || line.substr(tag_at + kLibraryTag.size()) != " ]" || tag_at < 5 ||
      line[tag_at - 1] != '/' || !is_priority(line[tag_at - 2]) || line[tag_at - 3] != ' ')
    return EntryShape::kNone;
  entry.priority = line[tag_at - 2];
  std::string_view head = line.substr(2, tag_at - 5);
  size_t colon = head.rfind(':');
  if (colon == std::string_view::npos || !parse_id(trim(head.substr(colon + 1)), entry.tid)) return EntryShape::kNone;
  head = head.substr(0, colon);
  std::string_view pid = pop_word(head);  // "PID", or "UID:PID" with the uid modifier
  if (size_t uid_end = pid.rfind(':'); uid_end != std::string_view::npos) pid = pid.substr(uid_end + 1);
  if (!parse_id(pid, entry.pid)) return EntryShape::kNone;
  std::string_view uid;
  if (!split_time(head, entry.time, uid)) return EntryShape::kNone;
  return EntryShape::kLongHeader;
}

// "TAG P MM-DD HH:MM:SS PID TID MESSAGE", the host liblog's standard error.
EntryShape host_stderr(std::string_view line, LogEntry &entry) {
  std::string_view rest = line.substr(kLibraryTag.size());
  if (rest.size() < 3 || rest[0] != ' ' || !is_priority(rest[1]) || rest[2] != ' ') return EntryShape::kNone;
  entry.priority = rest[1];
  rest.remove_prefix(3);
  // The date and the clock are two words; then pid and tid.
  std::array<std::string_view, 4> words;
  for (std::string_view &word : words) {
    size_t start = first_non_blank(rest);
    if (start == npos) return EntryShape::kNone;
    size_t end = first_blank(rest, start);
    if (end == npos) end = rest.size();
    word = rest.substr(start, end - start);
    rest = rest.substr(end);
  }
  if (!is_digit(words[0][0]) || !is_digit(words[1][0]) || !parse_id(words[2], entry.pid) ||
      !parse_id(words[3], entry.tid))
    return EntryShape::kNone;
  entry.time = std::string_view(words[0].data(), words[1].data() + words[1].size() - words[0].data());
  entry.message = rest.empty() ? rest : rest.substr(1);
  return EntryShape::kEntry;
}

// " P  " at at, P one of levels: the level column of the pasted forms.
// Gives the level as logcat names it, and the message's column.
bool pasted_level(std::string_view line, size_t at, std::string_view levels, char &priority, size_t &column) {
  if (at + 4 > line.size() || line[at] != ' ' || !holds(levels, line[at + 1]) || line[at + 2] != ' ' ||
      line[at + 3] != ' ')
    return false;
  priority = line[at + 1] == 'A' ? 'F' : line[at + 1];
  column = at + 4;
  return true;
}

void take_message_at(std::string_view line, size_t column, Indented indented, LogEntry &entry) {
  entry.message = line.substr(column);
  entry.indented = indented;
  entry.message_column = column;
}

// "TIME  PID[-TID] " before the tag, " PACKAGE  P  " after it, blanks
// padding the columns; the package may be left out.
EntryShape studio(std::string_view line, size_t tag_at, size_t tag_end, LogEntry &entry) {
  std::string_view ids;
  if (line[tag_at - 1] != ' ' || !split_time(line.substr(0, tag_at), entry.time, ids)) return EntryShape::kNone;
  ids = trim(ids);
  size_t dash = ids.find('-');
  if (!parse_id(ids.substr(0, dash), entry.pid) || (dash != npos && !parse_id(ids.substr(dash + 1), entry.tid)))
    return EntryShape::kNone;
  size_t word = first_non_blank(line, tag_end);
  if (word == npos) return EntryShape::kNone;
  size_t column = 0;
  if (!pasted_level(line, word - 1, kStudioLevels, entry.priority, column)) {
    size_t word_end = first_blank(line, word);
    size_t level = word_end == npos ? npos : first_non_blank(line, word_end);
    if (level == npos || !pasted_level(line, level - 1, kStudioLevels, entry.priority, column))
      return EntryShape::kNone;
    entry.package = line.substr(word, word_end - word);
  }
  take_message_at(line, column, Indented::kLines, entry);
  return EntryShape::kEntry;
}

// Blanks before the tag, "  P  " after it.
EntryShape pidcat(std::string_view line, size_t tag_at, size_t tag_end, LogEntry &entry) {
  size_t column = 0;
  if (first_non_blank(line.substr(0, tag_at)) != npos || line[tag_end] != ' ' ||
      !pasted_level(line, tag_end + 1, kPidcatLevels, entry.priority, column))
    return EntryShape::kNone;
  take_message_at(line, column, Indented::kWrap, entry);
  return EntryShape::kEntry;
}

// Where the colour escape at at in text ends; npos when none is there.
// CSI sequences: ESC '[', parameter bytes, one final byte in @..~.
size_t colour_sequence_end(std::string_view text, size_t at) {
  if (text.size() < at + 2 || text[at] != '\x1b' || text[at + 1] != '[') return npos;
  for (size_t i = at + 2; i < text.size(); ++i) {
    if (text[i] >= '@' && text[i] <= '~') return i + 1;
    if (text[i] < 0x20 || text[i] > '?') return npos;
  }
  return npos;
}

// Reads digits of text at position at into value; false without any.
bool read_number(std::string_view text, size_t &at, int64_t &value, size_t max_digits = 10) {
  size_t start = at;
  value = 0;
  while (at < text.size() && at - start < max_digits && is_digit(text[at])) value = value * 10 + (text[at++] - '0');
  return at > start;
}

bool expect(std::string_view text, size_t &at, char c) {
  if (at >= text.size() || text[at] != c) return false;
  ++at;
  return true;
}

// ".fff", ".ffffff" or ".fffffffff" at at, as a fraction of a second.
double fraction(std::string_view text, size_t &at) {
  if (at >= text.size() || text[at] != '.') return 0;
  double value = 0;
  double scale = 0.1;
  for (++at; at < text.size() && is_digit(text[at]); ++at, scale /= 10) value += (text[at] - '0') * scale;
  return value;
}

}  // namespace

EntryShape recognise_entry(std::string_view line, size_t tag_at, LogEntry &entry) {
  entry = LogEntry{};
  const size_t tag_end = tag_at + kLibraryTag.size();
  std::string_view after = line.substr(tag_end);
  if (after == " ]") return long_header(line, tag_at, entry);
  if (after.starts_with(' ')) {
    if (tag_at == 0 && host_stderr(line, entry) == EntryShape::kEntry) return EntryShape::kEntry;
    entry = LogEntry{};
    if (first_non_blank(line.substr(0, tag_at)) == npos) return pidcat(line, tag_at, tag_end, entry);
    return studio(line, tag_at, tag_end, entry);
  }
  if (after.starts_with(": "))
    return tag_at == 2 ? tag_only(line, tag_at, tag_end, entry) : threadtime(line, tag_at, tag_end, entry);
  if (after.starts_with("(")) return brief(line, tag_at, tag_end, entry);
  return EntryShape::kNone;
}

bool recognise_entry_of(std::string_view line, std::string_view tag, LogEntry &entry) {
  entry = LogEntry{};
  // The tag follows "P " (threadtime) or "P/" (brief, time, tag).
  size_t tag_at = line.find(tag);
  while (tag_at != npos && (tag_at < 2 || (line[tag_at - 1] != ' ' && line[tag_at - 1] != '/')))
    tag_at = line.find(tag, tag_at + 1);
  if (tag_at == npos) return false;
  size_t tag_end = first_non_blank(line, tag_at + tag.size());
  if (tag_end == npos) return false;
  std::string_view after = line.substr(tag_end);
  EntryShape shape = EntryShape::kNone;
  if (after.starts_with(": ")) {
    shape = tag_at == 2 ? tag_only(line, tag_at, tag_end, entry) : threadtime(line, tag_at, tag_end, entry);
  } else if (after.starts_with("(")) {
    shape = brief(line, tag_at, tag_end, entry);
  }
  return shape == EntryShape::kEntry;
}

bool recognise_process_entry(std::string_view line, LogEntry &entry) {
  entry = LogEntry{};
  if (!line.ends_with(kProcessTagEnd)) return false;
  std::string_view message;
  if (!ids_header(line.substr(0, line.size() - kProcessTagEnd.size()), 1, entry, message)) return false;
  entry.message = strip_colour(message);
  return true;
}

bool recognise_thread_entry(std::string_view line, LogEntry &entry) {
  entry = LogEntry{};
  return ids_header(line, 2, entry, entry.message);
}

bool recognise_compact_entry(std::string_view line, LogEntry &entry) {
  entry = LogEntry{};
  std::string_view rest;
  size_t column = 0;
  if (line.empty() || !is_digit(line[0]) || !split_time(line, entry.time, rest) || entry.time.find(':') == npos)
    return false;
  size_t level = first_non_blank(line, entry.time.size());
  if (level == npos || !pasted_level(line, level - 1, kStudioLevels, entry.priority, column)) return false;
  take_message_at(line, column, Indented::kLines, entry);
  return true;
}

bool recognise_pidcat_repeat(std::string_view line, size_t message_column, LogEntry &entry) {
  entry = LogEntry{};
  size_t column = 0;
  if (message_column < 5 || first_non_blank(line.substr(0, message_column - 4)) != npos ||
      !pasted_level(line, message_column - 4, kPidcatLevels, entry.priority, column))
    return false;
  take_message_at(line, column, Indented::kWrap, entry);
  return true;
}

bool indented_rest(std::string_view line, size_t message_column, std::string_view &rest) {
  if (message_column == 0 || line.size() <= message_column ||
      first_non_blank(line.substr(0, message_column)) != npos)
    return false;
  rest = line.substr(message_column);
  return true;
}

PidcatProcess recognise_pidcat_process(std::string_view line, std::string_view &name, int64_t &pid) {
  constexpr std::string_view kProcess = "Process ", kCreated = " created for ", kEnded = ") ended",
                             kPidOf = " (PID: ", kPid = "PID: ";
  if (!line.starts_with(' ')) return PidcatProcess::kNone;
  line = trim(line);
  if (line.starts_with(kPid)) {
    std::string_view rest = line.substr(kPid.size());
    return parse_id(rest.substr(0, first_blank(rest)), pid) ? PidcatProcess::kPid : PidcatProcess::kNone;
  }
  if (!line.starts_with(kProcess)) return PidcatProcess::kNone;
  line.remove_prefix(kProcess.size());
  if (line.ends_with(kEnded)) {
    size_t open = line.rfind(kPidOf);
    if (open == npos || !parse_id(line.substr(open + kPidOf.size(), line.size() - kEnded.size() - open - kPidOf.size()), pid))
      return PidcatProcess::kNone;
    name = line.substr(0, open);
    return PidcatProcess::kEnded;
  }
  size_t created = line.find(kCreated);
  if (created == npos || created == 0) return PidcatProcess::kNone;
  name = line.substr(0, created);
  return PidcatProcess::kCreated;
}

std::string_view strip_colour(std::string_view line) {
  for (size_t end; (end = colour_sequence_end(line, 0)) != npos;) line.remove_prefix(end);
  while (line.ends_with(kColourEnd)) line.remove_suffix(kColourEnd.size());
  return line;
}

std::string_view strip_all_colour(std::string_view line, std::string &plain) {
  line = strip_colour(line);
  size_t escape = line.find('\x1b');
  if (escape == npos) return line;
  plain.assign(line.substr(0, escape));
  for (size_t at = escape; at < line.size();) {
    size_t end = colour_sequence_end(line, at);
    if (end != npos) {
      at = end;
    } else {
      plain += line[at++];
    }
  }
  return plain;
}

bool read_time(std::string_view time, int64_t year_if_none, LogTime &read) {
  size_t at = 0;
  int64_t first = 0;
  if (!read_number(time, at, first, 12)) return false;
  if (at == time.size() || time[at] == '.') {  // epoch seconds
    read = {static_cast<double>(first) + fraction(time, at), 0, true};
    return at == time.size();
  }
  if (time[at] == ':') {  // the clock alone (Studio's compact view): seconds of its day
    int64_t minute = 0, second = 0;
    if (at > 2 || !expect(time, at, ':') || !read_number(time, at, minute, 2) || !expect(time, at, ':') ||
        !read_number(time, at, second, 2))
      return false;
    read = {static_cast<double>(first * 3600 + minute * 60 + second) + fraction(time, at), 0, false};
    return at == time.size();
  }
  int64_t year = year_if_none;
  int64_t month = first;
  int64_t day = 0;
  bool dated = at == 4;
  if (dated) {
    year = first;
    if (!expect(time, at, '-') || !read_number(time, at, month, 2)) return false;
  }
  int64_t hour = 0, minute = 0, second = 0;
  if (!expect(time, at, '-') || !read_number(time, at, day, 2) || !expect(time, at, ' ') ||
      !read_number(time, at, hour, 2) || !expect(time, at, ':') || !read_number(time, at, minute, 2) ||
      !expect(time, at, ':') || !read_number(time, at, second, 2) || month < 1 || month > 12 || day < 1 || day > 31)
    return false;
  double part = fraction(time, at);
  read.seconds =
      static_cast<double>(days_from_civil(year, month, day) * 86400 + hour * 3600 + minute * 60 + second) + part;
  read.month = month;
  read.dated = dated;
  return true;
}

}  // namespace zu::logread
