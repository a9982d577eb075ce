#include "log_outcome.h"

#include <cstring>

#include "log/line_texts.h"
#include "message_type.h"

namespace zu::tool {

std::string outcome_of(const logread::LogMessage &message) {
  constexpr size_t kShortChars = 16;
  if (!message.record) return "";
  const zu_msg &record = *message.record;
  if (type_info(record.type).kind != "response") return "";
  std::string_view params;
  if (record.prefix != nullptr && message.line.starts_with(record.prefix))
    params = message.line.substr(std::strlen(record.prefix));
  if (params == "ok") return "ok";
  if (params.starts_with("fail") || params.starts_with("error")) return "fail";
  // An answer whose only parameter is its text says "ok" or what went wrong.
  if (msg::carried_fields_of(&record).empty() && !params.empty()) return "fail";
  if (params.size() <= kShortChars) return std::string(params);
  return std::string(params.substr(0, kShortChars)) + "\xE2\x80\xA6";
}

void FailedSends::message(const logread::LogMessage &message, size_t id) {
  if (message.direction == logread::Direction::kOut && message.channel && *message.channel != "modem")
    last_[std::string(*message.channel)] = id;
}

std::optional<size_t> FailedSends::failed(const logread::LogNotice &notice) {
  constexpr std::string_view kSend = ZU_TEXT_TX_TO_SOCKET, kInvalid = ZU_TEXT_TX_INVALID_SOCKET;
  const std::string_view text = notice.text;
  // The socket's name follows the opening of either warning.
  size_t name_at = text.find(kSend);
  if (name_at != std::string_view::npos && text.find(ZU_TEXT_SEND_FAILED, name_at) != std::string_view::npos) {
    name_at += kSend.size();
  } else {
    name_at = text.find(kInvalid);
    if (name_at == std::string_view::npos) return std::nullopt;
    name_at += kInvalid.size();
  }
  const size_t close = text.find(']', name_at);
  if (close == std::string_view::npos) return std::nullopt;
  auto send = last_.find(std::string(text.substr(name_at, close - name_at)));
  if (send == last_.end()) return std::nullopt;
  const size_t id = send->second;
  last_.erase(send);
  return id;
}

}  // namespace zu::tool
