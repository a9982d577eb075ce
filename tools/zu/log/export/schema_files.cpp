/*
 * Builds the text of every schema file from kTables and writes it out, so a change to a column
 * reaches DuckDB, ClickHouse, BigQuery and JSON Schema together. engines_of() gives the type names
 * each of them uses, and the builders put column names and nullability around them; the DuckDB
 * script alone carries no nullability. write_schema_files() runs the builders in turn and writes
 * nothing more after the first failure.
 */
#include "schema_files.h"

#include <cstdio>

#include "json.h"
#include "tables.h"

namespace zu::tool::exporting {
namespace {

// How each engine takes a column type: one row per type.
struct Engines {
  std::string_view duckdb;      // the type read_json reads it as
  // The name of a function to wrap around the column, as in make_timestamp(ts) AS ts; empty leaves
  // the column alone.
  std::string_view duckdb_view; // how the view shows it: %s the column; empty as it is
  std::string_view clickhouse;
  std::string_view bigquery;
  std::string_view json;
};

// kMicros shares its stored types with kInteger and differs just in the view function. The switch
// has no default, so a compiler can warn when a new ColumnType has no case; the return after it
// serves kMicros.
const Engines &engines_of(ColumnType type) {
  static const Engines kInteger{"BIGINT", "", "Int64", "INT64", "integer"};
  static const Engines kText{"VARCHAR", "", "String", "STRING", "string"};
  static const Engines kBoolean{"BOOLEAN", "", "Bool", "BOOL", "boolean"};
  static const Engines kMicros{"BIGINT", "make_timestamp", "Int64", "INT64", "integer"};
  switch (type) {
    case ColumnType::kInteger: return kInteger;
    case ColumnType::kText: return kText;
    case ColumnType::kBoolean: return kBoolean;
    case ColumnType::kMicros: break;
  }
  return kMicros;
}

// text as an SQL string literal: quotes doubled.
std::string sql_string(std::string_view text) {
  // O'Brien becomes 'O''Brien', so a quote in a path does not end the literal.
  std::string out = "'";
  for (char c : text) {
    out += c;
    if (c == '\'') out += '\'';
  }
  return out + "'";
}

Json bigquery_schema(const Table &table) {
  Json fields = Json::array();
  for (const Column &column : table.columns) {
    fields.push_back({{"name", column.name},
                      {"type", engines_of(column.type).bigquery},
                      {"mode", column.nullable ? "NULLABLE" : "REQUIRED"},
                      {"description", column.about}});
  }
  return fields;
}

Json json_schema(const Table &table) {
  Json properties = Json::object();
  Json required = Json::array();
  for (const Column &column : table.columns) {
    std::string_view type = engines_of(column.type).json;
    Json property = {{"description", column.about}};
    // A nullable text gives ["string", "null"]. The column is still listed as required below: a
    // row writes null and does not leave the key out.
    property["type"] = column.nullable ? Json::array({type, "null"}) : Json(type);
    // Rows of another schema version fail validation instead of being taken for this one.
    if (column.name == "schema_version") property["const"] = kSchemaVersion;
    properties[std::string(column.name)] = property;
    required.push_back(column.name);
  }
  return {{"$schema", "https://json-schema.org/draft/2020-12/schema"},
          {"title", "zu log export: " + std::string(table.name)},
          {"description", table.about},
          {"type", "object"},
          {"properties", properties},
          {"required", required},
          {"additionalProperties", false}};
}

bool write_file(const std::string &path, const std::string &text) {
  // Truncates a file already there; the e asks glibc to open it close-on-exec.
  std::FILE *file = std::fopen(path.c_str(), "we");
  if (file == nullptr) return false;
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // fclose comes first so that the file is closed even after a short write, and its result counts
  // because buffered bytes may fail to reach the file only then.
  return std::fclose(file) == 0 && written;
}

}  // namespace

std::string duckdb_script(const std::optional<std::string> &export_dir) {
  std::string out =
      "-- zu log --export: a view of each table over every capture folder of the export,\n"
      "-- with the columns' declared types (schema_version " +
      std::to_string(kSchemaVersion) + "); ts columns as TIMESTAMP (UTC).\n";
  if (export_dir) {
    out += "SET VARIABLE zu_export = " + sql_string(*export_dir) + ";\n";
  } else {
    out += "-- First: SET VARIABLE zu_export = '/path/of/the/export';\n";
  }
  for (const Table &table : kTables) {
    std::string columns, replaced;
    for (const Column &column : table.columns) {
      const Engines &engines = engines_of(column.type);
      columns += (columns.empty() ? "" : ", ") + std::string(column.name) + ": '" + std::string(engines.duckdb) + "'";
      if (!engines.duckdb_view.empty()) {
        replaced += (replaced.empty() ? "" : ", ") + std::string(engines.duckdb_view) + "(" +
                    std::string(column.name) + ") AS " + std::string(column.name);
      }
    }
    out += "CREATE OR REPLACE VIEW " + std::string(table.name) + " AS SELECT *";
    if (!replaced.empty()) out += " REPLACE (" + replaced + ")";
    // The capture=ID folder is read as a partition column, typed VARCHAR so that an ID made of
    // digits alone is not turned into a number.
    out += "\n  FROM read_json(getvariable('zu_export') || '/capture=*/" + std::string(table.name) +
           ".jsonl',\n    format = 'newline_delimited', hive_partitioning = true, hive_types = {capture: "
           "'VARCHAR'},\n    columns = {" +
           columns + "});\n";
  }
  return out;
}

std::string clickhouse_script() {
  std::string out = "-- zu log --export: a table of each (schema_version " + std::to_string(kSchemaVersion) +
                    "); load each with\n-- INSERT INTO zu_log_TABLE FROM INFILE '.../capture=*/TABLE.jsonl' "
                    "FORMAT JSONEachRow.\n-- ts columns are UTC microseconds: fromUnixTimestamp64Micro(ts).\n";
  for (const Table &table : kTables) {
    out += "CREATE TABLE IF NOT EXISTS zu_log_" + std::string(table.name) + " (\n";
    for (size_t i = 0; i < table.columns.size(); ++i) {
      const Column &column = table.columns[i];
      std::string type(engines_of(column.type).clickhouse);
      if (column.nullable) type = "Nullable(" + type + ")";
      out += "  `" + std::string(column.name) + "` " + type + (i + 1 < table.columns.size() ? ",\n" : "\n");
    }
    // The columns of each key are non-nullable, as MergeTree by default refuses a nullable sorting
    // key.
    out += ") ENGINE = MergeTree ORDER BY (" + std::string(table.key) + ");\n";
  }
  return out;
}

bool write_schema_files(const std::string &dir, const std::optional<std::string> &export_dir) {
  const std::string base = dir + "/zu-log-";
  // The && skips the remaining files once one fails; those written before stay in dir.
  bool written = write_file(base + "duckdb.sql", duckdb_script(export_dir)) &&
                 write_file(base + "clickhouse.sql", clickhouse_script());
  for (const Table &table : kTables) {
    const std::string name(table.name);
    written = written && write_file(base + "bigquery-" + name + ".json", bigquery_schema(table).dump(2) + "\n") &&
              write_file(base + name + ".schema.json", json_schema(table).dump(2) + "\n");
  }
  return written;
}

}  // namespace zu::tool::exporting
