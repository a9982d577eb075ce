// The tool's view of the message types: names and kinds from the type
// numbers; each record's fields are the library's layout table's
// (msg::carried_fields_of).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "msg/catalogue.h"
#include "msg/layout.h"
#include "zu/msg.h"

namespace zu::tool {

// Every type below kTypeCount has a name and a row in the layout table.
using msg::kTypeCount;

struct TypeInfo {
  uint32_t type;
  std::string enumerator;  // "CMD_ATTACH"
  std::string_view kind;   // "indication", "command", "response" or "internal"
  std::string prefix;      // "zuattach=", as the library makes it
};

// The names of type (below kTypeCount).
const TypeInfo &type_info(uint32_t type);
// The type whose enumerator is name, if any.
std::optional<uint32_t> type_named(std::string_view name);

// Whether type (below kTypeCount) has a protocol line.
inline bool is_wire_type(uint32_t type) { return (msg::kLayouts[type].quirks & msg::kNoLine) == 0; }

// The name of a field kind as the tool shows it: "u32", "i32", "u16",
// "flag", "text", "whole_text", "list" or "pointer".
std::string_view kind_name(msg::Kind kind);

}  // namespace zu::tool
