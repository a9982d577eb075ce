// zu log --export DIR [-j N] [--one-device] [--redact KEY_FILE] FILE..., and zu log
// --schema DIR: what log.cpp runs for them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "redaction.h"

namespace zu::tool::exporting {

struct ExportOptions {
  std::string dir;
  std::vector<std::string> inputs;  // FILE arguments, at least one
  unsigned threads = 0;  // -j N; 0 for one a core
  bool one_device = false;  // all the inputs one capture (inputs.h)
};

// Exports every capture of the inputs (as zu log plans them: files,
// gzips, zips' entries, folders, rotated sets) into dir, which is made when missing, with the
// hidden values as tokens of key when given, and writes the schema files
// beside the captures' folders. False when an input could not be read
// wholly or listed, or a file not written, said on standard error.
bool run_export(const ExportOptions &options, const RedactionKey *key);

// Writes the schema files into dir, the DuckDB script without a folder.
bool run_schema(const std::string &dir);

}  // namespace zu::tool::exporting
