// A message record as a JSON object and back: the form that zu decode
// prints and zu encode reads.
//
//   {"type":14,"name":"CMD_ATTACH","kind":"command","prefix":"zuattach=",
//    "fields":{"p1":1,"p2":"ims",...}}
//
// Numbers are JSON numbers, texts strings (null when the record holds none),
// lists arrays of their first min(count, 10) entries.
#pragma once

#include <deque>
#include <nlohmann/json.hpp>
#include <string>

#include "zu/zu.hpp"

namespace zu::tool {

using Json = nlohmann::ordered_json;

// The object of msg, which must be of a wire type.
Json record_to_json(const zu_msg &msg);

// A record filled from a JSON object; its text fields point into texts.
struct JsonRecord {
  msg_ptr msg;
  std::deque<std::string> texts;
};

// Fills record from object: "type" or "name" (or both, agreeing) choose a
// wire type; "kind" and "prefix", when given, must be the type's; "fields"
// may leave out any field, which then stays 0 or null, and a list count
// left out is the length of its list. false, with the reason in error, for
// anything else.
bool record_from_json(const Json &object, JsonRecord &record, std::string &error);

// One line of JSON text; invalid UTF-8 comes out replaced, never fails.
std::string json_line(const Json &value);

}  // namespace zu::tool
