#include "log_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zu::fuzz {
namespace {

std::string folder;
std::FILE *null_out = nullptr;

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

void open_log_outputs() {
  null_out = std::fopen("/dev/null", "w");
  if (null_out == nullptr) std::abort();
  const char *tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr ? tmp : "/tmp") + "/fuzz_log.XXXXXX";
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
      fan_({&timeline_, &coloured_, &json_, &summary_, &diagram_, &html_}) {}

}  // namespace zu::fuzz
