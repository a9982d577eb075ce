// A message record as a JSON object and back: the form that zu decode
// prints and zu encode reads.
//
//   {"type":14,"name":"CMD_ATTACH","kind":"command","prefix":"zuattach=",
//    "params":"1,\"ims\",...","fields":{"p1":1,"p2":"ims",...}}
//
// "params" is the parameter text as the parser received it. Numbers are
// JSON numbers, texts strings or bytes objects (json_text.h; null when the
// record holds none), lists arrays of their first min(count, 10) entries.
#pragma once

#include <deque>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json.h"
#include "json_text.h"
#include "zu/zu.hpp"

namespace zu::tool {

// The object of msg, which zu_msg_parse made of line (a wire type).
// "params" is taken from line, after the prefix: the parser cuts its own
// copy of the text where each parameter ends. The fields named in hidden
// (the names of the layout table) are null.
Json record_to_json(const zu_msg &msg, std::string_view line, std::span<const char *const> hidden = {});

// The members of that object, as json_line writes them, appended to out
// without the braces: the form for writing many records fast. Where out
// holds line as JSON already (line_json), "params" is taken from it.
void append_record_members(std::string &out, const zu_msg &msg, std::string_view line,
                           std::span<const char *const> hidden = {},
                           std::optional<WrittenText> line_json = std::nullopt);

// A record filled from a JSON object; its text fields point into texts.
// line is the protocol line the object says it stands for, if it says.
struct JsonRecord {
  msg_ptr msg;
  std::deque<std::string> texts;
  std::optional<std::string> line;
};

// Fills record from object: "type" or "name" (or both, agreeing) choose a
// wire type; "kind" and "prefix", when given, must be the type's; "fields"
// may leave out any field, which then stays 0 or null, and a list count
// left out is the length of its list. "line", or the prefix followed by
// "params", gives record.line. false, with the reason in error, for
// anything else.
bool record_from_json(const Json &object, JsonRecord &record, std::string &error);

}  // namespace zu::tool
