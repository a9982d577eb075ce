// What an answer in a log says, for the outputs that show it.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>

#include "sink.h"

namespace zu::tool {

// "ok", "fail", or the answer's parameters in short (cut with "…" past 16
// characters); empty for a message that is not a decoded answer.
std::string outcome_of(const logread::LogMessage &message);

// Which send a warning of the library says failed. The library warns
// "(WARNING) Tx to socket[NAME]-fd:5 failed, ..." (or "Tx Error: invalid
// socket[NAME]...") right after the send's data line, so the send is the
// last one on that socket.
class FailedSends {
 public:
  // Remembers message, which the caller knows as id, when it is a send on
  // a socket.
  void message(const logread::LogMessage &message, size_t id);
  // The id of the send that notice says failed, if any; forgotten then.
  std::optional<size_t> failed(const logread::LogNotice &notice);
  // Forgets every send: at a new file or clock segment.
  void clear() { last_.clear(); }

 private:
  std::unordered_map<std::string, size_t> last_;  // by socket
};

}  // namespace zu::tool
