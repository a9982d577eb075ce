/*
 * Describes message types by number and by name from one table, built on first use by asking the
 * library for a record of each type. The range table gives a type's kind, and the record's prefix
 * gives its enumerator name.
 */
#include "message_type.h"

#include <cctype>
#include <iterator>
#include <vector>

#include "zu/zu.hpp"

namespace zu::tool {
namespace {

// The kinds of type number, each with the mark its enumerators begin with.
struct KindRange {
  uint32_t last;
  std::string_view kind;
  std::string_view mark;
};

// In ascending order of last, because the first range that reaches a number wins.
constexpr KindRange kKinds[] = {
    {msg::kLastIndication, "indication", "IND_"},
    {msg::kLastCommand, "command", "CMD_"},
    {msg::kLastResponse, "response", "RSP_"},
    {msg::kLastInternal, "internal", ""},
};

const KindRange &kind_range(uint32_t type) {
  for (const KindRange &range : kKinds) {
    if (type <= range.last) return range;
  }
  return kKinds[std::size(kKinds) - 1];
}

// CMD_ATTACH from "zuattach=": the kind's mark, then the prefix without its
// "+", "zu" and final ":" or "=", in upper case. An internal type's prefix is
// its name.
std::string enumerator_of(uint32_t type, std::string_view prefix) {
  std::string_view keyword = prefix;
  if (keyword.starts_with('+')) keyword.remove_prefix(1);
  if (keyword.ends_with(':') || keyword.ends_with('=')) keyword.remove_suffix(1);
  // Runs after the "+" is gone, since it looks only at the front: "zuattach=" has become
  // "zuattach" and now leaves "attach".
  if (keyword.starts_with("zu")) keyword.remove_prefix(2);
  std::string name(kind_range(type).mark);
  for (char c : keyword) name += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return name;
}

std::vector<TypeInfo> make_catalogue() {
  std::vector<TypeInfo> types;
  for (uint32_t type = 0; type < kTypeCount; ++type) {
    // A type without a record or prefix still gets an entry, with an empty prefix, so that
    // positions keep matching type numbers.
    msg_ptr record(zu_msg_create(type));
    std::string prefix = record && record->prefix ? record->prefix : "";
    types.push_back({type, enumerator_of(type, prefix), kind_range(type).kind, prefix});
  }
  return types;
}

const std::vector<TypeInfo> &catalogue() {
  static const std::vector<TypeInfo> types = make_catalogue();
  return types;
}

}  // namespace

// The number is used directly as the index, so it must be below kTypeCount.
const TypeInfo &type_info(uint32_t type) { return catalogue()[type]; }

std::optional<uint32_t> type_named(std::string_view name) {
  for (const TypeInfo &info : catalogue()) {
    // When names are equal, the lowest type number is returned.
    if (info.enumerator == name) return info.type;
  }
  return std::nullopt;
}

std::string_view kind_name(msg::Kind kind) {
  switch (kind) {
    case msg::Kind::U32: return "u32";
    case msg::Kind::I32: return "i32";
    case msg::Kind::U16: return "u16";
    case msg::Kind::Flag: return "flag";
    case msg::Kind::Text: return "text";
    case msg::Kind::Whole: return "whole_text";
    case msg::Kind::List: return "list";
    case msg::Kind::Pointer: return "pointer";
  }
  return "?";
}

}  // namespace zu::tool
