// The processes of the sample capture, which `make samples` writes anew
// with new process ids: tests name them by their part instead.
#pragma once

#include <sstream>
#include <string>

#include "temp_dir.h"

namespace zu::test {

struct SamplePids {
  std::string daemon;  // the offload daemon: it writes to the modem
  std::string ipsec;   // the ipsec daemon at the other end of its socket
};

// The two from the threadtime capture at path.
inline SamplePids sample_pids(const std::string &path) {
  SamplePids pids;
  std::istringstream lines(file_text(path));
  std::string first;
  for (std::string line; std::getline(lines, line);) {
    std::istringstream words(line);
    std::string date, time, pid;
    if (!(words >> date >> time >> pid) || line.find("[duri_va]") == std::string::npos) continue;
    if (first.empty()) first = pid;
    if (pids.daemon.empty() && line.find("zu_mdlk_write") != std::string::npos) pids.daemon = pid;
    if (pids.ipsec.empty() && !pids.daemon.empty() && pid != pids.daemon) pids.ipsec = pid;
  }
  if (pids.ipsec.empty() && first != pids.daemon) pids.ipsec = first;
  return pids;
}

// text with each "$D" as the daemon's pid and each "$I" as the ipsec daemon's.
inline std::string with_pids(std::string text, const SamplePids &pids) {
  for (const auto &[mark, pid] : {std::pair{"$D", &pids.daemon}, std::pair{"$I", &pids.ipsec}}) {
    for (size_t at = text.find(mark); at != std::string::npos; at = text.find(mark, at + pid->size()))
      text.replace(at, 2, *pid);
  }
  return text;
}

}  // namespace zu::test
