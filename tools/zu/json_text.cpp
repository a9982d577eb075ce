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

void append_hex(std::string &out, std::string_view text) {
  for (char c : text) {
    out += kHexDigits[static_cast<uint8_t>(c) >> 4];
    out += kHexDigits[static_cast<uint8_t>(c) & 0xf];
  }
}

// Whether the byte is written as it is in a JSON string: not a control
// character, a quote or a backslash.
bool plain(unsigned char c) { return c >= 0x20 && c != '"' && c != '\\'; }

// The string of valid UTF-8 text, escaped by JSON's rules as json_line
// writes them: the short escapes where JSON has them, \u00xx for the other
// control characters, every other byte as it is. Runs of plain bytes are
// appended at once.
void append_escaped(std::string &out, std::string_view text) {
  out += '"';
  for (size_t at = 0; at < text.size();) {
    size_t run = at;
    while (run < text.size() && plain(static_cast<unsigned char>(text[run]))) ++run;
    out.append(text.data() + at, run - at);
    if (run == text.size()) break;
    char c = text[run];
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += kHexDigits[static_cast<uint8_t>(c) >> 4];
        out += kHexDigits[static_cast<uint8_t>(c) & 0xf];
    }
    at = run + 1;
  }
  out += '"';
}

// Whether text is UTF-8, at once for the usual text in ASCII.
bool is_utf8_text(std::string_view text) {
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x80) return is_utf8(text);
  }
  return true;
}

}  // namespace

void append_json_text(std::string &out, std::string_view text) {
  if (is_utf8_text(text)) return append_escaped(out, text);
  out += "{\"bytes\":\"";
  append_hex(out, text);
  out += "\"}";
}

void append_json_string(std::string &out, std::string_view text) {
  if (is_utf8_text(text)) return append_escaped(out, text);
  out += json_line(Json(std::string(text)));
}

Json text_to_json(std::string_view text) {
  if (is_utf8(text)) return Json(text);
  std::string hex;
  hex.reserve(2 * text.size());
  append_hex(hex, text);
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
