/*
 * Turns what the reader hands on into JSON rows, and matches commands with their responses. A
 * message gets its own row first, then one for its fields, and then goes to the pairing; its
 * sequence number ties these rows together. The time range, the counters and the waiting commands
 * build up over the whole capture, and end() turns them into the last pairs and the capture's row
 * before it flushes. So whatever the caller sets through capture() or lines_read() has to be there
 * before end().
 */
#include "export_sink.h"

#include <cstring>

#include "log_summary.h"
#include "message_type.h"
#include "msg/layout.h"
#include "row.h"

namespace zu::tool::exporting {
namespace {

using logread::LogMessage;
using msg::Kind;

std::optional<int64_t> id_or_null(int64_t id) { return id >= 0 ? std::optional<int64_t>(id) : std::nullopt; }

// The kind as the tool names it, but "whole" for the whole text.
std::string_view declared_type(Kind kind) { return kind == Kind::Whole ? "whole" : kind_name(kind); }

// Null means that the field is not a number, and write_fields then reads it as a char pointer. A
// new numeric kind therefore needs a case here, or its bytes would be taken for an address.
std::optional<int64_t> number_of(const zu_msg &record, const msg::Field &field) {
  switch (field.kind) {
    case Kind::U32: return msg::field_at<uint32_t>(&record, field.offset);
    case Kind::I32: return msg::field_at<int32_t>(&record, field.offset);
    case Kind::U16: return msg::field_at<uint16_t>(&record, field.offset);
    case Kind::Flag: return msg::field_at<uint8_t>(&record, field.offset);
    default: return std::nullopt;
  }
}

std::optional<std::string_view> text_or_null(const char *text) {
  return text != nullptr ? std::optional<std::string_view>(text) : std::nullopt;
}

// The line after the record's keyword.
std::optional<std::string_view> params_of(const LogMessage &message) {
  // Null when there is no record or prefix, or when the line does not start with the prefix; a
  // line that is just the prefix gives an empty text instead.
  if (!message.record || message.record->prefix == nullptr) return std::nullopt;
  std::string_view prefix = message.record->prefix;
  if (!message.line.starts_with(prefix)) return std::nullopt;
  return message.line.substr(prefix.size());
}

// The text can outrank the priority: a 'W' notice starting with "(ERROR) " is still an error.
std::string_view notice_kind(char priority, std::string_view text) {
  if (priority == 'E' || priority == 'F' || text.starts_with("(ERROR) ")) return "error";
  return "warning";
}

}  // namespace

// Rows are written a few hundred kilobytes at a time: smaller writes cost
// the kernel several times as much.
constexpr size_t kWriteSize = 256 << 10;

// The clock reads the member capture_, not the parameter, which has been moved from by then. This
// relies on capture_ being declared before clock_.
ExportSink::ExportSink(const TableStreams &streams, CaptureFile capture, Spool &spool)
    : streams_(streams), spool_(spool), capture_(std::move(capture)), clock_(capture_.modified_micros) {
  for (size_t t = 0; t < kTableCount; ++t) {
    // The ID is fixed into the heads here, so a later change to capture().id does not reach the
    // rows; CaptureFolder has them stamped with the final ID afterwards.
    heads_[t] = Row::head(kTables[t], capture_.id);
    // The size is tested only after rows are added, so a buffer runs past 262144 bytes before it
    // is written. Room for 327680 lets it overshoot by 65536 without growing.
    rows_[t].reserve(kWriteSize + kWriteSize / 4);
  }
}

Timestamp ExportSink::time_of(std::string_view time) {
  if (time.empty()) return {};
  Timestamp ts = clock_.read(time);
  if (ts.micros) {
    // Compared both ways, because times in a log can step back: the first and last are the
    // smallest and largest seen, not those of the first and last message. Notices widen the range
    // too.
    if (!first_ts_ || *ts.micros < *first_ts_) first_ts_ = ts.micros;
    if (!last_ts_ || *ts.micros > *last_ts_) last_ts_ = ts.micros;
  }
  return ts;
}

Row ExportSink::begin_row(TableIndex table) { return Row(rows_[table], kTables[table], heads_[table]); }

void ExportSink::written(TableIndex table, bool all) {
  ByteBuffer &rows = rows_[table];
  // With all set the limit is 1 byte, so the last rows go out however few, and an empty buffer is
  // not written.
  if (rows.size() < (all ? 1 : kWriteSize)) return;
  spool_.write(streams_[table], rows.view());
  rows.clear();
}

void ExportSink::message(const LogMessage &message) {
  // Counted for messages without a record too, so the final value of seq_ is also the capture's
  // message count.
  const int64_t seq = seq_++;
  const Timestamp ts = time_of(message.time);
  const zu_msg *record = message.record.get();
  const TypeInfo *info = record != nullptr ? &type_info(record->type) : nullptr;
  Row row = begin_row(kMessages);
  // The calls name no column: their order alone decides which value lands where, so it has to
  // change together with the table's definition. A missing value still needs its null.
  row.integer(seq)
      .integer(static_cast<int64_t>(message.segment))
      .integer(ts.micros)
      .name(quality_name(ts.quality))
      .text(message.time.empty() ? std::nullopt : std::optional(message.time))
      .integer(static_cast<int64_t>(message.line_number))
      .integer(id_or_null(message.pid))
      .integer(id_or_null(message.tid))
      .text(message.process.empty() ? std::nullopt : std::optional(message.process))
      .text(message.channel);
  const char *direction = logread::direction_name(message.direction);
  row.text(direction != nullptr ? std::optional<std::string_view>(direction) : std::nullopt)
      .integer(record != nullptr ? std::optional<int64_t>(record->type) : std::nullopt)
      .text(info != nullptr ? std::optional<std::string_view>(info->enumerator) : std::nullopt)
      .text(info != nullptr ? std::optional<std::string_view>(info->kind) : std::nullopt);
  // The outcome as --json gives it: whether the message went out.
  row.name(message.failed ? "failed" : "ok")
      .integer(message.attempts > 1 ? std::optional<int64_t>(message.attempts) : std::nullopt)
      .boolean(message.masked)
      .boolean(message.cut)
      .boolean(message.ambiguous)
      .text(message.line)
      .text(params_of(message));
  row.end();
  written(kMessages);
  if (record != nullptr) {
    write_fields(message, seq);
    pair(message, seq, ts.micros);
  }
}

void ExportSink::write_fields(const LogMessage &message, int64_t seq) {
  const zu_msg &record = *message.record;
  // A type outside the catalogue's range keeps its message row but gets no field rows.
  if (record.type >= msg::kTypeCount) return;
  for (const msg::Field &field : msg::carried_fields_of(&record)) {
    // A hidden value is written as null with the last column true, which tells it from a value
    // that is null in the record.
    const bool hidden = message.hides(field.name);
    // Fills the columns that all field rows share; the caller must add the number, the text and
    // the hidden flag, in that order, and then end the row.
    auto field_row = [&](std::optional<int64_t> index) {
      Row row = begin_row(kFields);
      row.integer(seq).name(field.name).integer(index).name(declared_type(field.kind));
      return row;
    };
    if (field.kind == Kind::List) {
      using TextList = char *[ZU_MSG_LIST_MAX];
      // The count comes from the record, while the array holds ZU_MSG_LIST_MAX entries: without
      // the limit a larger count would read past it. A count of 0 writes no row.
      const uint32_t count =
          std::min<uint32_t>(msg::field_at<uint32_t>(&record, field.count_offset), ZU_MSG_LIST_MAX);
      const TextList &entries = msg::field_at<TextList>(&record, field.offset);
      for (uint32_t i = 0; i < count; ++i) {
        Row row = field_row(i);
        row.integer(std::nullopt).text(hidden ? std::nullopt : text_or_null(entries[i])).boolean(hidden);
        row.end();
      }
      continue;
    }
    // Has to be skipped before number_of, which gives null for this kind too, so that the pointer
    // would be read as text.
    if (field.kind == Kind::Pointer) continue;
    Row row = field_row(std::nullopt);
    const std::optional<int64_t> number = number_of(record, field);
    if (number) {
      row.integer(hidden ? std::nullopt : number).text(std::nullopt);
    } else {
      row.integer(std::nullopt).text(hidden ? std::nullopt : text_or_null(msg::field_at<char *>(&record, field.offset)));
    }
    row.boolean(hidden);
    row.end();
  }
  written(kFields);
}

// Answers are matched first in, first out among messages of the same segment, pid, channel and
// keyword. If commands 4 and 7 wait under one key, response 9 is paired with 4 and response 12
// with 7.
void ExportSink::pair(const LogMessage &message, int64_t seq, std::optional<int64_t> ts) {
  const zu_msg &record = *message.record;
  const TypeInfo &info = type_info(record.type);
  if (info.kind != "command" && info.kind != "response") return;
  const std::string_view keyword = keyword_of(record);
  const PairKeyView key{message.segment, message.pid, channel_label(message), keyword};
  auto waiting = waiting_.find(key);
  if (info.kind == "command") {
    if (message.failed) return;  // it never went out: no answer waits for it, as in the summary
    if (waiting == waiting_.end()) {
      // Only the channel is copied into the key. The keyword stays a view, as does the name in
      // Waiting, so both must point to text that lives until end(), not into the message.
      waiting = waiting_.try_emplace(PairKey{message.segment, message.pid, std::get<2>(key), keyword}).first;
    }
    waiting->second.push_back({seq, ts, info.enumerator});
    return;
  }
  // A response that no command waits for makes no pair; it shows only in its message row and
  // fields.
  if (waiting == waiting_.end() || waiting->second.empty()) return;
  Waiting answer{seq, ts, info.enumerator};
  write_pair(waiting->second.front(), &answer, ts, keyword);
  // Removed only after the row is written, since write_pair holds a reference to it.
  waiting->second.pop_front();
}

void ExportSink::write_pair(const Waiting &command, const Waiting *answer, std::optional<int64_t> answer_ts,
                            std::string_view keyword) {
  // As the summary times a pair: only an answer no earlier than its command.
  std::optional<int64_t> latency;
  // In microseconds: a command at 5000000 answered at 5250000 gives 250000. If the answer's time
  // is earlier, or either time is unknown, the latency is null but the pair is still written.
  if (answer != nullptr && command.ts && answer_ts && *answer_ts >= *command.ts) latency = *answer_ts - *command.ts;
  Row row = begin_row(kPairs);
  row.integer(command.seq)
      .integer(answer != nullptr ? std::optional<int64_t>(answer->seq) : std::nullopt)
      .text(keyword)
      .text(command.name)
      .text(answer != nullptr ? std::optional<std::string_view>(answer->name) : std::nullopt)
      .integer(latency)
      .boolean(answer == nullptr);
  row.end();
  written(kPairs);
}

void ExportSink::notice(const logread::LogNotice &notice) {
  const Timestamp ts = time_of(notice.time);
  Row row = begin_row(kNotices);
  // The same eight columns, in the same order, as in unreadable(), which writes to this table too.
  row.text(notice_kind(notice.priority, notice.text))
      .text(notice.priority != 0 ? std::optional<std::string_view>(std::string_view(&notice.priority, 1))
                                 : std::nullopt)
      .integer(static_cast<int64_t>(notice.line_number))
      .integer(static_cast<int64_t>(notice.segment))
      .integer(ts.micros)
      .text(quality_name(ts.quality))
      .text(notice.time.empty() ? std::nullopt : std::optional(notice.time))
      .text(notice.text);
  row.end();
  written(kNotices);
}

void ExportSink::segment(const logread::LogSegment &) { ++segments_; }

void ExportSink::unreadable(const logread::LogUnreadable &unreadable) {
  Row row = begin_row(kNotices);
  row.text("unreadable")
      .text(std::nullopt)
      .integer(static_cast<int64_t>(unreadable.line_number))
      .integer(static_cast<int64_t>(segments_ > 0 ? segments_ - 1 : 0))
      .integer(std::nullopt)
      .text(quality_name(TsQuality::kNone))
      .text(std::nullopt)
      .text(unreadable.why);
  row.end();
  written(kNotices);
}

// Called once, from end(): the time layout, range and counts are final only when the whole input
// has been read.
void ExportSink::write_capture() {
  const TimeShape &shape = clock_.shape();
  const std::string layout = std::string(shape.layout) + (shape.zone ? "+zone" : "");
  auto optional_text = [](const std::optional<std::string> &text) {
    return text ? std::optional<std::string_view>(*text) : std::nullopt;
  };
  Row row = begin_row(kCaptures);
  row.text(capture_.path)
      .text(optional_text(capture_.entry))
      .integer(capture_.size)
      .text(capture_.sha256)
      .text(layout)
      .text(capture_.encoding)
      .text(optional_text(capture_.device))
      .text(optional_text(capture_.build))
      .integer(static_cast<int64_t>(lines_))
      .integer(seq_)
      .integer(first_ts_)
      .integer(last_ts_)
      .integer(static_cast<int64_t>(segments_));
  row.end();
  written(kCaptures);
}

bool ExportSink::end() {
  // Unanswered commands, in the order they came.
  std::vector<std::pair<const Waiting *, std::string_view>> unanswered;
  // The map goes by key, not by time, hence the sort by sequence number. The pointers into the
  // queues hold because waiting_ is left alone until the pairs are written.
  for (const auto &[key, commands] : waiting_) {
    for (const Waiting &command : commands) unanswered.emplace_back(&command, std::get<3>(key));
  }
  std::sort(unanswered.begin(), unanswered.end(),
            [](const auto &a, const auto &b) { return a.first->seq < b.first->seq; });
  for (const auto &[command, keyword] : unanswered) write_pair(*command, nullptr, std::nullopt, keyword);
  waiting_.clear();
  write_capture();
  for (size_t t = 0; t < kTableCount; ++t) written(static_cast<TableIndex>(t), true);
  // Drained before the streams are flushed and checked, so that the result takes in the writes
  // handed to the spool just above.
  spool_.drain();
  bool flushed = true;
  // flushed comes last in the condition, so the remaining streams are still flushed after one has
  // failed.
  for (std::FILE *stream : streams_) flushed = std::fflush(stream) == 0 && !std::ferror(stream) && flushed;
  return flushed;
}

}  // namespace zu::tool::exporting
