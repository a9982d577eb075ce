/*
 * Builds the full set of log sinks behind one fan, so that a record fed once reaches them all.
 * open_log_outputs must run first, since each LogOutputs takes the shared null stream and folder
 * from it. The table files are reopened and closed per object, while the null stream stays open
 * throughout.
 */
#include "log_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zu::fuzz {
namespace {

std::string folder;
std::FILE *null_out = nullptr;

// The error_code overload keeps a failed removal from throwing out of an exit handler.
void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

// The export's tables, opened afresh.
tool::exporting::TableStreams table_files() {
  tool::exporting::TableStreams files{};
  for (size_t i = 0; i < files.size(); ++i) {
    // Mode "w" empties what the previous input left.
    files[i] = std::fopen((folder + "/" + std::string(tool::exporting::kTables[i].name) + ".jsonl").c_str(), "w");
    if (files[i] == nullptr) std::abort();
  }
  return files;
}

}  // namespace

void open_log_outputs() {
  null_out = std::fopen("/dev/null", "w");
  if (null_out == nullptr) std::abort();
  const char *tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr ? tmp : "/tmp") + "/fuzz_log.XXXXXX";
  // mkdtemp replaces the X's in place, so folder is set only afterwards.
  if (mkdtemp(name.data()) == nullptr) std::abort();
  folder = name;
  std::atexit(remove_folder);
}

LogOutputs::LogOutputs(bool several)
    : timeline_(null_out, several, false),
      coloured_(null_out, several, true),
      json_(null_out),
      summary_(null_out, several),
      diagram_pages_(folder + "/diagram.svg"),
      diagram_(diagram_pages_),
      report_pages_(folder + "/report.html"),
      html_(report_pages_),
      tables_(table_files()),
      export_(tables_, {"0123456789abcdef", "capture.txt", {}, 0, "", "utf-8", {}, {}, 0}, spool_),
      key_("a key for the fuzz target"),
      redacted_json_(null_out),
      redacted_(key_, redacted_json_),
      fan_({&timeline_, &coloured_, &json_, &summary_, &diagram_, &html_, &export_, &redacted_}) {}

// The tables are plain FILE pointers that nothing else here closes; without this loop every input
// would leak descriptors.
LogOutputs::~LogOutputs() {
  for (std::FILE *file : tables_) std::fclose(file);
}

}  // namespace zu::fuzz
