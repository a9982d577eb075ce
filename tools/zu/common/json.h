// The JSON value type of the tool: objects keep their members in the order
// they were written, so every command prints its keys in one fixed order.
#pragma once

#include <nlohmann/json.hpp>
#include <string>

namespace zu::tool {

using Json = nlohmann::ordered_json;

// One line of JSON text. Texts from input are valid UTF-8 by then
// (text_to_json); anything else would come out replaced, never fail.
inline std::string json_line(const Json &value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace zu::tool
