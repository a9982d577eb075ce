/*
 * Reduces a decoded answer to a word or a short text, judging by the parameters that follow its
 * prefix in the line. The tests run from the definite to the vague, so their order matters.
 */
#include "log_outcome.h"

#include <cstring>

#include "message_type.h"

namespace zu::tool {

std::string outcome_of(const logread::LogMessage &message) {
  constexpr size_t kShortChars = 16;
  if (!message.record) return "";
  const zu_msg &record = *message.record;
  if (type_info(record.type).kind != "response") return "";
  std::string_view params;
  // If the line does not start with the prefix, params stays empty and so does the outcome.
  if (record.prefix != nullptr && message.line.starts_with(record.prefix))
    params = message.line.substr(std::strlen(record.prefix));
  if (params == "ok") return "ok";
  // Matches beginnings, so "failed" or "error 5" counts as well.
  if (params.starts_with("fail") || params.starts_with("error")) return "fail";
  // An answer whose only parameter is its text says "ok" or what went wrong.
  if (msg::carried_fields_of(&record).empty() && !params.empty()) return "fail";
  if (params.size() <= kShortChars) return std::string(params);
  // Counts bytes: a text of 20 keeps its first 16, followed by the ellipsis in UTF-8.
  return std::string(params.substr(0, kShortChars)) + "\xE2\x80\xA6";
}

}  // namespace zu::tool
