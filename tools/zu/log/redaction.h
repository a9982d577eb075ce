// zu log --redact KEY_FILE: every value that the masked form of a release
// build hides (the codec's table: msg::masked_form) becomes a keyed hash
// token before any output sees it, the same token for the same value and
// key in every capture, so a redacted capture can be shared and still
// joined:  "h:" and the first 16 bytes of HMAC-SHA-256(key, value) in hex.
//
// A text, an entry of a list or a whole text becomes its token; a number
// of a hidden tail has no room for one: it is listed as hidden (null in
// JSON and the export, *** in the timeline) and written 0 in the line. The
// line (and so its params) is built anew from the tokens. A line that does
// not decode, being cut or without a known keyword, becomes one token, as
// its fields cannot be told apart. A warning of the library that quotes a
// value hidden before shows the value's token. A masked line of a release
// build hides its values already and passes as it is.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "sink.h"

namespace zu::tool {

class RedactionKey {
 public:
  // The key is the file's bytes, at least 16 of them. None when it cannot
  // be read or is shorter, said on standard error; the key itself is never
  // shown.
  static std::optional<RedactionKey> read(const std::string &path);
  explicit RedactionKey(std::string bytes) : bytes_(std::move(bytes)) {}

  // The token of value.
  std::string token(std::string_view value) const;

 private:
  std::string bytes_;
};

// Hands everything on to next with the hidden values as tokens.
class RedactingSink : public logread::ForwardingSink {
 public:
  // key stays the caller's.
  RedactingSink(const RedactionKey &key, logread::LogSink &next) : ForwardingSink(next), key_(key) {}
  void message(const logread::LogMessage &message) override;
  void notice(const logread::LogNotice &notice) override;

 private:
  // The token of value, remembered for the warnings that quote it.
  const std::string &token_of(std::string_view value);
  void forward_tokenised(const logread::LogMessage &message, std::string line, msg_ptr record,
                         std::vector<const char *> hidden);

  const RedactionKey &key_;
  std::unordered_map<std::string, std::string> tokens_;  // by value
  std::string line_, notice_;
};

}  // namespace zu::tool
