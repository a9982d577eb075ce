/*
 * Defines the columns of every export table, which the row writer and the schema files both read.
 * The order of the columns here is the order in which a row's values must be written.
 * schema_version and capture must stay first: Row::head() writes those two, and id_offset() works
 * out the ID's place from them. The descriptions are output too, as they go into the BigQuery and
 * JSON schemas.
 */
#include "tables.h"

namespace zu::tool::exporting {
namespace {

using T = ColumnType;
// Names for Column's nullable flag. kNull makes a column NULLABLE for BigQuery, Nullable(...) for
// ClickHouse and [type, "null"] in the JSON Schema; Row asserts that a kSet column gets no null.
constexpr bool kNull = true, kSet = false;

// Every table begins with these two.
#define ZU_EXPORT_KEY                                                            \
  Column{"schema_version", T::kInteger, kSet, "the version of the columns"},     \
      Column{"capture", T::kText, kSet, "the capture's ID: its folder capture=ID"}

// ts is kMicros: rows write it as a plain integer, and the DuckDB view turns it into a timestamp,
// so 1000000 shows as 1970-01-01 00:00:01.
constexpr Column kMessageColumns[] = {
    ZU_EXPORT_KEY,
    {"seq", T::kInteger, kSet, "the message's place in the capture, from 0"},
    {"segment", T::kInteger, kSet, "the clock segment of the capture, from 0"},
    {"ts", T::kMicros, kNull, "the time in UTC (ts_quality says how sure)"},
    {"ts_quality", T::kText, kSet, "exact, zone_assumed, year_inferred, seconds_only or none"},
    {"time", T::kText, kNull, "the time as the log shows it"},
    {"line_number", T::kInteger, kSet, "the log line that carries it, from 1"},
    {"pid", T::kInteger, kNull, "the logging process"},
    {"tid", T::kInteger, kNull, "its thread"},
    {"process", T::kText, kNull, "the process's name, where the capture names it before"},
    {"channel", T::kText, kNull, "modem or a socket's name"},
    {"direction", T::kText, kNull, "out or in"},
    {"type", T::kInteger, kNull, "the message type's number; null when not decoded"},
    {"name", T::kText, kNull, "the message type's name, as CMD_ATTACH"},
    {"kind", T::kText, kNull, "command, response or indication"},
    {"outcome", T::kText, kNull, "ok or failed, where the log tells"},
    {"attempts", T::kInteger, kNull, "writes of a retried modem command"},
    {"masked", T::kBoolean, kSet, "a masked line of a release build"},
    {"cut", T::kBoolean, kSet, "cut short by the log: not decoded"},
    {"ambiguous", T::kBoolean, kSet, "more than one traffic line could own it"},
    {"line", T::kText, kSet, "the protocol line"},
    {"params", T::kText, kNull, "the line after its keyword"},
};

// Entries of one list share seq and field, and index tells them apart. The table's key leaves
// index out, so it orders the rows but does not identify one.
constexpr Column kFieldColumns[] = {
    ZU_EXPORT_KEY,
    {"seq", T::kInteger, kSet, "the message's seq"},
    {"field", T::kText, kSet, "the field's name in the layout table, as p1 or list1"},
    {"index", T::kInteger, kNull, "the entry of a list, from 0; null for any other field"},
    {"declared_type", T::kText, kSet, "u32, i32, u16, flag, text, whole or list"},
    {"integer_value", T::kInteger, kNull, "the value of a number or flag"},
    {"text_value", T::kText, kNull, "the value of a text or list entry"},
    {"hidden", T::kBoolean, kSet, "hidden by the masked line: no value"},
};

// A command without an answer has a row too, with the answer's columns null. latency_us counts
// microseconds like ts: a command at 1000000 answered at 1250000 gives 250000.
constexpr Column kPairColumns[] = {
    ZU_EXPORT_KEY,
    {"command_seq", T::kInteger, kSet, "the command's seq"},
    {"answer_seq", T::kInteger, kNull, "its answer's seq; null when unanswered"},
    {"keyword", T::kText, kSet, "the keyword both share, as zuattach"},
    {"command_name", T::kText, kSet, "the command's type name"},
    {"answer_name", T::kText, kNull, "the answer's type name"},
    {"latency_us", T::kInteger, kNull, "answer ts minus command ts; null when either has none or it is negative"},
    {"unanswered", T::kBoolean, kSet, "no answer in the capture"},
};

constexpr Column kNoticeColumns[] = {
    ZU_EXPORT_KEY,
    {"kind", T::kText, kSet, "warning, error, dropped or unreadable"},
    {"priority", T::kText, kNull, "the log priority, W, E or F"},
    {"line_number", T::kInteger, kSet, "the log line, from 1"},
    {"segment", T::kInteger, kSet, "the clock segment"},
    {"ts", T::kMicros, kNull, "the time in UTC"},
    {"ts_quality", T::kText, kSet, "as in messages"},
    {"time", T::kText, kNull, "the time as the log shows it"},
    {"text", T::kText, kSet, "the library's text, or why a line is unreadable"},
};

// build and device are nullable here as they are optional in ByteFindings, where sha256 is not.
constexpr Column kCaptureColumns[] = {
    ZU_EXPORT_KEY,
    {"path", T::kText, kSet, "the input as given"},
    {"entry", T::kText, kNull, "the entry of a zip input, or the files of a capture of several (a rotated set) in reading order, one a line"},
    {"size", T::kInteger, kSet, "bytes"},
    {"sha256", T::kText, kSet, "the content's SHA-256, in hex"},
    {"time_layout", T::kText, kSet, "how its times are shown: month_day, year, epoch, seconds or none, +zone"},
    {"encoding", T::kText, kSet, "utf-8, utf-8-bom, utf-16le or utf-16be"},
    {"device", T::kText, kNull, "the device part of the build fingerprint"},
    {"build", T::kText, kNull, "the build fingerprint, where the capture names it"},
    {"lines", T::kInteger, kSet, "lines read"},
    {"messages", T::kInteger, kSet, "messages found"},
    {"first_ts", T::kMicros, kNull, "the earliest ts"},
    {"last_ts", T::kMicros, kNull, "the latest ts"},
    {"segments", T::kInteger, kSet, "clock segments"},
};

#undef ZU_EXPORT_KEY

}  // namespace

// Positions matter: keys_of() finds a table's keys by its place here, and id_offset() takes
// kTables[kMessages], so messages must sit at that index. The name becomes the DuckDB view and
// part of the file names; the key goes unchanged into ClickHouse's ORDER BY, so it must list
// columns the table has.
const std::array<Table, kTableCount> kTables = {{
    {"messages", kMessageColumns, "one row per protocol message", "capture, seq"},
    {"fields", kFieldColumns, "one row per field of a decoded message (and per list entry)", "capture, seq, field"},
    {"pairs", kPairColumns, "each command with its answer", "capture, command_seq"},
    {"notices", kNoticeColumns, "the library's warnings and errors, dropped lines, unreadable lines",
     "capture, line_number"},
    {"captures", kCaptureColumns, "one row per capture", "capture"},
}};

}  // namespace zu::tool::exporting
