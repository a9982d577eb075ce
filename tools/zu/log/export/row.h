// One row of an export table as a JSON Lines object, its keys taken from
// the table's columns in order: a writer of rows cannot name a column the
// schema does not have, nor leave one out.
#pragma once

#include <cassert>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "byte_buffer.h"
#include "tables.h"

namespace zu::tool::exporting {

struct ColumnKey;  // a column's key as rows write it

class Row {
 public:
  // The text of the columns that begin every row of table (one of
  // kTables): schema_version and capture.
  static std::string head(const Table &table, std::string_view capture);
  // Begins the row of table at the end of out with its head.
  Row(ByteBuffer &out, const Table &table, const std::string &head);

  // Inline, so that an optional value never goes through memory.
  Row &integer(std::optional<int64_t> value) {
    value ? put_integer(*value) : put_null(ColumnType::kInteger);
    return *this;
  }
  Row &text(std::optional<std::string_view> value) {
    value ? put_text(*value) : put_null(ColumnType::kText);
    return *this;
  }
  // A text of the tool's own that needs no escaping (a layout table's
  // field name, a type's enumerator, a kind): copied between its quotes.
  Row &name(std::string_view value) {
    put_name(value);
    return *this;
  }
  Row &boolean(bool value);
  // Ends the row with its line end; every column must have been written.
  void end();

 private:
  // A row from its first column.
  Row(ByteBuffer &out, const Table &table);
  // Writes the next column's key with room for extra bytes after it,
  // checking its type and that a null may go there; returns where the
  // value goes.
  char *key(ColumnType type, bool null, size_t extra);
  void put_integer(int64_t value);
  void put_text(std::string_view value);
  void put_name(std::string_view value);
  void put_null(ColumnType type);

  ByteBuffer &out_;
  const Table &table_;  // one of kTables
  const ColumnKey *keys_;
  size_t next_ = 0;
};

// Where the capture's ID begins in every row: after its opening
// {"schema_version":N,"capture":".
size_t id_offset();

}  // namespace zu::tool::exporting
