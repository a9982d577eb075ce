#include "row.h"

#include <charconv>

#include "json_text.h"

namespace zu::tool::exporting {

Row::Row(std::string &out, const Table &table, std::string_view capture) : out_(out), table_(table) {
  out_ += '{';
  integer(kSchemaVersion);
  text(capture);
}

void Row::key(ColumnType type, bool null) {
  assert(next_ < table_.columns.size());
  const Column &column = table_.columns[next_++];
  assert(column.type == type || (type == ColumnType::kInteger && column.type == ColumnType::kMicros));
  assert(column.nullable || !null);
  (void)type;
  (void)null;
  if (next_ > 1) out_ += ',';
  out_ += '"';
  out_ += column.name;
  out_ += "\":";
}

Row &Row::integer(std::optional<int64_t> value) {
  key(ColumnType::kInteger, !value);
  if (!value) {
    out_ += "null";
    return *this;
  }
  char digits[24];
  out_.append(digits, std::to_chars(digits, digits + sizeof digits, *value).ptr);
  return *this;
}

Row &Row::text(std::optional<std::string_view> value) {
  key(ColumnType::kText, !value);
  if (value) {
    append_json_string(out_, *value);
  } else {
    out_ += "null";
  }
  return *this;
}

Row &Row::boolean(bool value) {
  key(ColumnType::kBoolean, false);
  out_ += value ? "true" : "false";
  return *this;
}

void Row::end() {
  assert(next_ == table_.columns.size());
  out_ += "}\n";
}

}  // namespace zu::tool::exporting
