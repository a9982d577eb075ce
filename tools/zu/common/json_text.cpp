#include "json_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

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

// What each byte is to a JSON string: written as it is, escaped, or the
// start or part of a character beyond ASCII.
enum ByteClass : uint8_t { kPlain, kEscaped, kBeyondAscii };
constexpr std::array<ByteClass, 256> kByteClasses = [] {
  std::array<ByteClass, 256> classes{};
  for (int c = 0; c < 256; ++c) {
    classes[c] = c >= 0x80 ? kBeyondAscii : c < 0x20 || c == '"' || c == '\\' ? kEscaped : kPlain;
  }
  return classes;
}();

// Where a JSON string is written: the end of a string, or memory with room.
struct StringOut {
  std::string &out;
  void put(const char *bytes, size_t size) { out.append(bytes, size); }
  void put(char c) { out += c; }
};
struct MemoryOut {
  char *at;
  void put(const char *bytes, size_t size) {
    std::memcpy(at, bytes, size);
    at += size;
  }
  void put(char c) { *at++ = c; }
};

// Writes text as a JSON string, escaped by JSON's rules as json_line
// writes them: the short escapes where JSON has them, \u00xx for the other
// control characters, every other byte as it is; runs of bytes written as
// they are go at once. False when text is not UTF-8 (checked once, at the
// first byte beyond ASCII), with what was written to be thrown away.
template <class Out>
bool write_utf8_string(Out &out, std::string_view text) {
  bool checked = false;
  out.put('"');
  for (size_t at = 0; at < text.size();) {
    size_t run = at;
    for (; run < text.size(); ++run) {
      ByteClass c = kByteClasses[static_cast<uint8_t>(text[run])];
      if (c == kPlain) continue;
      if (c == kEscaped) break;
      if (!checked) {
        if (!is_utf8(text)) return false;
        checked = true;
      }
    }
    out.put(text.data() + at, run - at);
    if (run == text.size()) break;
    char c = text[run];
    switch (c) {
      case '"': out.put("\\\"", 2); break;
      case '\\': out.put("\\\\", 2); break;
      case '\b': out.put("\\b", 2); break;
      case '\f': out.put("\\f", 2); break;
      case '\n': out.put("\\n", 2); break;
      case '\r': out.put("\\r", 2); break;
      case '\t': out.put("\\t", 2); break;
      default: {
        const char escape[] = {'\\', 'u', '0', '0', kHexDigits[static_cast<uint8_t>(c) >> 4],
                               kHexDigits[static_cast<uint8_t>(c) & 0xf]};
        out.put(escape, sizeof escape);
      }
    }
    at = run + 1;
  }
  out.put('"');
  return true;
}

// As write_utf8_string, with out as it was when text is not UTF-8.
bool append_utf8_string(std::string &out, std::string_view text) {
  const size_t mark = out.size();
  StringOut to{out};
  if (write_utf8_string(to, text)) return true;
  out.resize(mark);
  return false;
}

}  // namespace

char *put_utf8_string(char *out, std::string_view text) {
  MemoryOut to{out};
  return write_utf8_string(to, text) ? to.at : nullptr;
}

void append_json_text(std::string &out, std::string_view text) {
  if (append_utf8_string(out, text)) return;
  out += "{\"bytes\":\"";
  append_hex(out, text);
  out += "\"}";
}

void append_json_text_tail(std::string &out, std::string_view text, size_t from, WrittenText written) {
  const size_t head = std::min(from, text.size());
  // A text written as bytes, not as a string, or a head with escapes.
  bool copied = out[written.at] == '"';
  for (size_t i = 0; copied && i < head; ++i) copied = kByteClasses[static_cast<uint8_t>(text[i])] == kPlain;
  if (!copied) return append_json_text(out, text.substr(head));
  // The head's bytes are as they are, and the tail, behind ASCII, is UTF-8
  // where the whole is.
  out += '"';
  out.append(out, written.at + 1 + head, written.size - 1 - head);
}

void append_json_string(std::string &out, std::string_view text) {
  if (append_utf8_string(out, text)) return;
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
