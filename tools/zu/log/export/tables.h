// The tables of zu log --export and their columns: one list that the row
// writer, every schema file and the tests read. A column keeps its type in
// every row; a value the row does not have is null.
#pragma once

#include <array>
#include <span>
#include <string_view>

namespace zu::tool::exporting {

// The version of the tables' columns, written in every row. It goes up by
// one whenever a column is renamed, retyped, removed or given another
// meaning; a column added at the end of a table keeps it.
inline constexpr int kSchemaVersion = 1;

enum class ColumnType {
  kInteger,  // a 64-bit integer
  kText,     // a UTF-8 string
  kBoolean,
  kMicros,   // microseconds since 1970 UTC, an integer: a timestamp in an engine that has one
};

struct Column {
  std::string_view name;
  ColumnType type;
  bool nullable;
  std::string_view about;
};

struct Table {
  std::string_view name;  // the file is NAME.jsonl in the capture's folder
  std::span<const Column> columns;
  std::string_view about;
  std::string_view key;  // the columns that order its rows, never null
};

enum TableIndex { kMessages, kFields, kPairs, kNotices, kCaptures, kTableCount };

extern const std::array<Table, kTableCount> kTables;

}  // namespace zu::tool::exporting
