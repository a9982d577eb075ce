/*
 * Sets up an export: it makes the folder, writes the schema files, plans the inputs into captures
 * and hands these to the runner, with redacting filters when there is a key. The schema alone
 * takes the same first steps and stops there.
 */
#include "export_command.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>

#include "export_runner.h"
#include "inputs.h"
#include "redaction.h"
#include "schema_files.h"

namespace zu::tool::exporting {
namespace {

bool cannot_write(const std::string &dir) {
  std::fprintf(stderr, "zu log: %s: %s\n", dir.c_str(), std::strerror(errno));
  return false;
}

// A redacting sink of its own for each capture, all with one key.
class RedactingFilters : public CaptureFilters {
 public:
  explicit RedactingFilters(const RedactionKey &key) : key_(key) {}
  std::unique_ptr<logread::LogSink> make(logread::LogSink &next) const override {
    return std::make_unique<RedactingSink>(key_, next);
  }

 private:
  // Borrowed: the key must outlive these filters, so run_export's caller keeps it until the call
  // returns.
  const RedactionKey &key_;
};

}  // namespace

bool run_export(const ExportOptions &options, const RedactionKey *key) {
  std::error_code error;
  std::filesystem::create_directories(options.dir, error);
  const std::filesystem::path absolute = std::filesystem::absolute(options.dir, error);
  if (error || !write_schema_files(options.dir, absolute.lexically_normal().string())) return cannot_write(options.dir);
  std::optional<RedactingFilters> redacting;
  if (key != nullptr) redacting.emplace(*key);
  const Plan plan = plan_captures(options.inputs, options.one_device, stderr);
  // hardware_concurrency() may return 0 when the count is unknown, hence at least 1.
  const unsigned threads = options.threads > 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
  // The export stands first in the condition, so the captures that were planned are exported even
  // when listing an input failed; that failure only turns the result false.
  return export_captures(options.dir, plan.captures, threads, redacting ? &*redacting : nullptr) && plan.listed;
}

bool run_schema(const std::string &dir) {
  std::error_code error;
  std::filesystem::create_directories(dir, error);
  if (error || !write_schema_files(dir, std::nullopt)) return cannot_write(dir);
  return true;
}

}  // namespace zu::tool::exporting
