#include "row.h"

#include <array>
#include <charconv>
#include <vector>

#include "json_text.h"

namespace zu::tool::exporting {
namespace {

// Each column's key as a row writes it, ",\"name\":" ("{" opens the first
// instead): made once, so that a row appends one piece a column.
const std::vector<std::string> &keys_of(const Table &table) {
  static const std::array<std::vector<std::string>, kTableCount> kKeys = [] {
    std::array<std::vector<std::string>, kTableCount> keys;
    for (size_t t = 0; t < kTableCount; ++t) {
      for (const Column &column : kTables[t].columns) {
        keys[t].push_back((keys[t].empty() ? "{\"" : ",\"") + std::string(column.name) + "\":");
      }
    }
    return keys;
  }();
  return kKeys[static_cast<size_t>(&table - kTables.data())];
}

}  // namespace

size_t id_offset() {
  const std::vector<std::string> &keys = keys_of(kTables[kMessages]);
  return keys[0].size() + std::to_string(kSchemaVersion).size() + keys[1].size() + 1;
}

Row::Row(std::string &out, const Table &table) : out_(out), table_(table), keys_(keys_of(table)) {}

std::string Row::head(const Table &table, std::string_view capture) {
  std::string out;
  Row(out, table).integer(kSchemaVersion).text(capture);
  return out;
}

Row::Row(std::string &out, const Table &table, const std::string &head)
    : out_(out), table_(table), keys_(keys_of(table)), next_(2) {
  out_ += head;
}

void Row::key(ColumnType type, bool null) {
  assert(next_ < table_.columns.size());
  const Column &column = table_.columns[next_++];
  assert(column.type == type || (type == ColumnType::kInteger && column.type == ColumnType::kMicros));
  assert(column.nullable || !null);
  (void)type;
  (void)null;
  (void)column;
  out_ += keys_[next_ - 1];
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
