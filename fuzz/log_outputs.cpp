#include "log_outputs.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace zu::fuzz {
namespace {

std::string folder;

void remove_folder() {
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
}

}  // namespace

void open_log_outputs() {
  if (std::freopen("/dev/null", "w", stdout) == nullptr) std::abort();
  const char *tmp = std::getenv("TMPDIR");
  std::string name = std::string(tmp != nullptr ? tmp : "/tmp") + "/fuzz_log.XXXXXX";
  if (mkdtemp(name.data()) == nullptr) std::abort();
  folder = name;
  std::atexit(remove_folder);
}

LogOutputs::LogOutputs(bool several)
    : timeline_(several, false),
      coloured_(several, true),
      summary_(several),
      diagram_(folder + "/diagram.svg"),
      html_(folder + "/report.html"),
      fan_({&timeline_, &coloured_, &json_, &summary_, &diagram_, &html_}) {}

}  // namespace zu::fuzz
