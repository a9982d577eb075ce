#include "json_text.h"

#include <cstdint>

#include "utf8.h"

namespace zu::tool {
namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hex_value(char digit) {
  if (digit >= '0' && digit <= '9') return digit - '0';
  if (digit >= 'a' && digit <= 'f') return digit - 'a' + 10;
  if (digit >= 'A' && digit <= 'F') return digit - 'A' + 10;
  return -1;
}

}  // namespace

Json text_to_json(std::string_view text) {
  if (is_utf8(text)) return Json(text);
  std::string hex;
  hex.reserve(2 * text.size());
  for (char c : text) {
    hex += kHexDigits[static_cast<uint8_t>(c) >> 4];
    hex += kHexDigits[static_cast<uint8_t>(c) & 0xf];
  }
  return Json{{"bytes", std::move(hex)}};
}

std::optional<std::string> text_from_json(const Json &value) {
  if (value.is_string()) return value.get<std::string>();
  if (!value.is_object() || value.size() != 1 || !value.contains("bytes") || !value["bytes"].is_string()) {
    return std::nullopt;
  }
  const std::string &hex = value["bytes"].get_ref<const Json::string_t &>();
  if (hex.size() % 2 != 0) return std::nullopt;
  std::string text;
  text.reserve(hex.size() / 2);
  for (size_t i = 0; i < hex.size(); i += 2) {
    int high = hex_value(hex[i]), low = hex_value(hex[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    text += static_cast<char>(high << 4 | low);
  }
  return text;
}

}  // namespace zu::tool
