/*
 * Appends JSON rows to a ByteBuffer, putting the next column's key before each value. The keys are
 * built once per table and shared by all rows, and next_ counts the columns written, so values
 * must come in column order before end() closes the row. A row starts from the text head() made,
 * which already holds the first two columns. The checks on type, null and column count are asserts
 * and vanish when NDEBUG is defined.
 */
#include "row.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "json_text.h"

namespace zu::tool::exporting {

// A column's key as a row writes it, ",\"name\":" ("{" opens the first
// instead), in a slot of fixed size: copying the whole slot is one store,
// and the row moves on by the key's own size.
struct ColumnKey {
  static constexpr size_t kSlot = 32;
  char text[kSlot];
  size_t size;
};

namespace {

const ColumnKey *keys_of(const Table &table) {
  static const std::array<std::vector<ColumnKey>, kTableCount> kKeys = [] {
    std::array<std::vector<ColumnKey>, kTableCount> keys;
    for (size_t t = 0; t < kTableCount; ++t) {
      for (const Column &column : kTables[t].columns) {
        const std::string key = (keys[t].empty() ? "{\"" : ",\"") + std::string(column.name) + "\":";
        // The quotes, the colon and the comma or brace take 4 bytes, so a name may have at most 28
        // characters.
        if (key.size() > ColumnKey::kSlot) std::abort();  // a column name too long for its slot
        ColumnKey slot{};
        std::memcpy(slot.text, key.data(), key.size());
        slot.size = key.size();
        keys[t].push_back(slot);
      }
    }
    return keys;
  }();
  // The index comes from the address, so table must be an element of kTables and not a copy.
  return kKeys[static_cast<size_t>(&table - kTables.data())].data();
}

// Room for the longest integer, "false" or "null".
constexpr size_t kValueRoom = 24;

}  // namespace

size_t id_offset() {
  const ColumnKey *keys = keys_of(kTables[kMessages]);
  // With a one-digit version: 18 for {"schema_version":, 1 for the digit, 11 for ,"capture": and 1
  // for the opening quote make 31.
  return keys[0].size + std::to_string(kSchemaVersion).size() + keys[1].size + 1;
}

Row::Row(ByteBuffer &out, const Table &table) : out_(out), table_(table), keys_(keys_of(table)) {}

std::string Row::head(const Table &table, std::string_view capture) {
  ByteBuffer out;
  Row(out, table).integer(kSchemaVersion).text(capture);
  return std::string(out.view());
}

// next_ starts at 2 since head holds schema_version and capture; the first value written is the
// third column's.
Row::Row(ByteBuffer &out, const Table &table, const std::string &head)
    : out_(out), table_(table), keys_(keys_of(table)), next_(2) {
  char *at = out_.room(head.size());
  std::memcpy(at, head.data(), head.size());
  out_.advance(at + head.size());
}

char *Row::key(ColumnType type, bool null, size_t extra) {
  assert(next_ < table_.columns.size());
  const Column &column = table_.columns[next_];
  assert(column.type == type || (type == ColumnType::kInteger && column.type == ColumnType::kMicros));
  assert(column.nullable || !null);
  (void)type;
  (void)null;
  (void)column;
  const ColumnKey &key = keys_[next_++];
  // The full slot is copied however short the key is, so it needs room too; the value then
  // overwrites the bytes past key.size.
  char *at = out_.room(ColumnKey::kSlot + extra);
  std::memcpy(at, key.text, ColumnKey::kSlot);
  return at + key.size;
}

void Row::put_null(ColumnType type) {
  char *at = key(type, true, kValueRoom);
  std::memcpy(at, "null", 4);
  out_.advance(at + 4);
}

void Row::put_integer(int64_t value) {
  char *at = key(ColumnType::kInteger, false, kValueRoom);
  out_.advance(std::to_chars(at, at + kValueRoom, value).ptr);
}

void Row::put_text(std::string_view value) {
  char *at = key(ColumnType::kText, false, json_string_room(value.size()));
  if (char *end = put_utf8_string(at, value)) {
    out_.advance(end);
    return;
  }
  // Not UTF-8: the rare text whose bad bytes are replaced.
  std::string replaced;
  append_json_string(replaced, value);
  // Keeps the key, which is already in place, before asking for room again for the replaced text.
  out_.advance(at);
  at = out_.room(replaced.size());
  std::memcpy(at, replaced.data(), replaced.size());
  out_.advance(at + replaced.size());
}

void Row::put_name(std::string_view value) {
  assert(std::all_of(value.begin(), value.end(), [](char c) { return c >= ' ' && c < 0x7f && c != '"' && c != '\\'; }));
  char *at = key(ColumnType::kText, false, value.size() + 2);
  *at++ = '"';
  std::memcpy(at, value.data(), value.size());
  at += value.size();
  *at++ = '"';
  out_.advance(at);
}

Row &Row::boolean(bool value) {
  char *at = key(ColumnType::kBoolean, false, kValueRoom);
  std::memcpy(at, value ? "true" : "false", value ? 4 : 5);
  out_.advance(at + (value ? 4 : 5));
  return *this;
}

void Row::end() {
  assert(next_ == table_.columns.size());
  char *at = out_.room(2);
  std::memcpy(at, "}\n", 2);
  out_.advance(at + 2);
}

}  // namespace zu::tool::exporting
