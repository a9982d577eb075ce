// Texts of protocol lines in JSON, byte for byte. A text that is valid
// UTF-8 is a JSON string; any other text is an object holding its bytes in
// hexadecimal, two digits a byte:
//
//   "ims"                  the bytes 69 6d 73
//   {"bytes":"696dff"}     the bytes 69 6d ff, which are not UTF-8
//
// Control characters are valid UTF-8: they stay in the string, escaped by
// JSON's own rules ("\t", "\u001b").
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "json.h"

namespace zu::tool {

// The JSON value of text: a string, or the bytes object.
Json text_to_json(std::string_view text);

// Appends the JSON of text_to_json(text) to out, as json_line writes it,
// without making the JSON value.
void append_json_text(std::string &out, std::string_view text);
// Where out holds a JSON text: its first byte and its size.
struct WrittenText {
  size_t at;
  size_t size;
};
// Appends the JSON text of text's tail from byte from on, as
// append_json_text writes it, where out holds text's own at written: when
// the bytes before from are written as they are, it is the end of text's,
// copied rather than escaped again.
void append_json_text_tail(std::string &out, std::string_view text, size_t from, WrittenText written);

// Appends text as a JSON string, as json_line(Json(text)) writes it (a
// byte that is not UTF-8 is replaced).
void append_json_string(std::string &out, std::string_view text);

// The most bytes put_utf8_string writes for a text of size bytes.
constexpr size_t json_string_room(size_t size) { return 6 * size + 2; }
// Writes text as append_json_string does at out, which has room for
// json_string_room(text.size()) bytes, when text is UTF-8; returns the end,
// or nullptr (what was written is to be ignored) when it is not.
char *put_utf8_string(char *out, std::string_view text);

// The text of a JSON value: a string, or a bytes object (in upper or lower
// case hex; it may hold any bytes, UTF-8 or not). nullopt for anything else.
std::optional<std::string> text_from_json(const Json &value);

}  // namespace zu::tool
