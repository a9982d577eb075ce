// The schema files of an export, all written from the tables' columns
// (tables.h): a DuckDB script of views over the folders, ClickHouse table
// definitions, a BigQuery schema and a JSON Schema of each table.
//
//   zu-log-duckdb.sql             views messages, fields, ... over
//                                 getvariable('zu_export')/capture=*/TABLE.jsonl
//   zu-log-clickhouse.sql         CREATE TABLE zu_log_TABLE ... ENGINE MergeTree
//   zu-log-bigquery-TABLE.json    a schema for bq load --source_format=NEWLINE_DELIMITED_JSON
//   zu-log-TABLE.schema.json      a JSON Schema of one row
#pragma once

#include <optional>
#include <string>

namespace zu::tool::exporting {

// The DuckDB script. With export_dir it begins by setting zu_export to it
// (quoted as an SQL string); without, the user sets it first.
std::string duckdb_script(const std::optional<std::string> &export_dir);
std::string clickhouse_script();

// Writes every schema file into dir, the DuckDB script set to export_dir
// when given. False, with errno, when one could not be written.
bool write_schema_files(const std::string &dir, const std::optional<std::string> &export_dir);

}  // namespace zu::tool::exporting
