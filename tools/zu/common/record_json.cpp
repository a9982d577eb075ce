#include "record_json.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <limits>
#include <optional>

#include "json_text.h"
#include "message_type.h"

namespace zu::tool {
namespace {

using msg::Field;
using msg::field_at;
using msg::Kind;
using TextList = char *[ZU_MSG_LIST_MAX];

uint32_t list_length(const zu_msg &msg, const Field &list) {
  return std::min<uint32_t>(field_at<uint32_t>(&msg, list.count_offset), ZU_MSG_LIST_MAX);
}

template <class T>
void append_number(std::string &out, T value) {
  char digits[24];
  out.append(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}

std::optional<int64_t> integer_of(const Json &value) {
  if (value.is_number_unsigned()) {
    uint64_t number = value.get<uint64_t>();
    if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) return std::nullopt;
    return static_cast<int64_t>(number);
  }
  if (value.is_number_integer()) return value.get<int64_t>();
  return std::nullopt;
}

std::optional<int64_t> integer_in(const Json &value, int64_t low, int64_t high) {
  std::optional<int64_t> number = integer_of(value);
  if (!number || *number < low || *number > high) return std::nullopt;
  return number;
}

std::string_view expectation(Kind kind) {
  switch (kind) {
    case Kind::U32: return "a number from 0 to 4294967295";
    case Kind::I32: return "a number from -2147483648 to 2147483647";
    case Kind::U16: return "a number from 0 to 65535";
    case Kind::Flag: return "0, 1, false or true";
    case Kind::Text:
    case Kind::Whole: return "a string, a bytes object or null";
    case Kind::List: return "an array of at most 10 strings, bytes objects or nulls";
    case Kind::Pointer: return "left out: a pointer is not set from JSON";
  }
  return "?";
}

// Stores a text of the JSON value in texts; NULL for null.
bool text_of(const Json &value, std::deque<std::string> &texts, char *&out) {
  if (value.is_null()) {
    out = nullptr;
    return true;
  }
  std::optional<std::string> text = text_from_json(value);
  if (!text) return false;
  out = texts.emplace_back(std::move(*text)).data();
  return true;
}

template <typename T>
bool store_integer(zu_msg &msg, const Field &field, const Json &value) {
  std::optional<int64_t> number =
      integer_in(value, std::numeric_limits<T>::min(), std::numeric_limits<T>::max());
  if (number) field_at<T>(&msg, field.offset) = static_cast<T>(*number);
  return number.has_value();
}

bool store_list(zu_msg &msg, const Field &field, const Json &value, std::deque<std::string> &texts) {
  if (!value.is_array() || value.size() > ZU_MSG_LIST_MAX) return false;
  TextList &list = field_at<TextList>(&msg, field.offset);
  for (size_t i = 0; i < value.size(); ++i) {
    if (!text_of(value[i], texts, list[i])) return false;
  }
  return true;
}

bool store_field(zu_msg &msg, const Field &field, const Json &value, std::deque<std::string> &texts) {
  switch (field.kind) {
    case Kind::U32: return store_integer<uint32_t>(msg, field, value);
    case Kind::I32: return store_integer<int32_t>(msg, field, value);
    case Kind::U16: return store_integer<uint16_t>(msg, field, value);
    case Kind::Flag:
      if (value.is_boolean()) {
        field_at<uint8_t>(&msg, field.offset) = value.get<bool>() ? 1 : 0;
        return true;
      }
      return store_integer<uint8_t>(msg, field, value) && field_at<uint8_t>(&msg, field.offset) <= 1;
    case Kind::Text:
    case Kind::Whole: return text_of(value, texts, field_at<char *>(&msg, field.offset));
    case Kind::List: return store_list(msg, field, value, texts);
    case Kind::Pointer: return false;
  }
  return false;
}

bool fail(std::string &error, std::string message) {
  error = std::move(message);
  return false;
}

// Refuses a text of the field, or an entry of its list, that holds a NUL:
// the record's texts end there. Which texts a line can carry otherwise is
// the builder's rule (zu encode reports it).
bool check_no_nul(const Field &field, const Json &value, std::string &error) {
  std::string name = std::string("\"") + field.name + "\"";
  auto check = [&](const Json &entry, const std::string &where) {
    std::optional<std::string> text = text_from_json(entry);
    return !text || text->find('\0') == std::string::npos ||
           fail(error, where + " holds a NUL, which ends a text of the record");
  };
  if (field.kind != Kind::List) return check(value, name);
  for (size_t i = 0; i < value.size(); ++i) {
    if (!check(value[i], name + " entry " + std::to_string(i + 1))) return false;
  }
  return true;
}

bool set_field(zu_msg &msg, const Field &field, const Json &value, std::deque<std::string> &texts,
               std::string &error) {
  if (!store_field(msg, field, value, texts)) {
    return fail(error, std::string("\"") + field.name + "\" must be " + std::string(expectation(field.kind)));
  }
  return check_no_nul(field, value, error);
}

// The wire type that the object names by "type" and/or "name".
bool choose_type(const Json &object, uint32_t &type, std::string &error) {
  std::optional<uint32_t> chosen;
  if (object.contains("type")) {
    std::optional<int64_t> number = integer_in(object["type"], 0, std::numeric_limits<uint32_t>::max());
    if (!number) return fail(error, "\"type\" must be a number from 0 to 4294967295");
    chosen = static_cast<uint32_t>(*number);
  }
  if (object.contains("name")) {
    const Json &name = object["name"];
    std::optional<uint32_t> named = name.is_string() ? type_named(name.get<std::string>()) : std::nullopt;
    if (!named) return fail(error, "\"name\" " + json_line(name) + " is not the name of a message type");
    if (chosen && *chosen != *named) return fail(error, "\"type\" and \"name\" name different types");
    chosen = named;
  }
  if (!chosen) return fail(error, "the object needs \"type\" or \"name\"");
  if (*chosen >= kTypeCount) return fail(error, "type " + std::to_string(*chosen) + " is no message type");
  if (!is_wire_type(*chosen)) {
    return fail(error, type_info(*chosen).enumerator + " is an internal type: it has no protocol line");
  }
  type = *chosen;
  return true;
}

bool check_members(const Json &object, const TypeInfo &info, std::string &error) {
  for (const auto &[key, value] : object.items()) {
    if (key == "type" || key == "name" || key == "fields" || key == "params" || key == "line") continue;
    if (key == "kind" && value == info.kind) continue;
    if (key == "prefix" && value == info.prefix) continue;
    if (key == "kind" || key == "prefix") return fail(error, "\"" + key + "\" is not that of " + info.enumerator);
    return fail(error, "unknown member \"" + key + "\"");
  }
  if (object.contains("fields") && !object["fields"].is_object()) return fail(error, "\"fields\" must be an object");
  return true;
}

// The line the object stands for, if it says: its "line", or its prefix
// followed by its "params" (either may be null, as if left out). When both
// are given they must be one line.
bool given_line(const Json &object, const TypeInfo &info, std::optional<std::string> &line, std::string &error) {
  for (std::string_view member : {"line", "params"}) {
    const Json &value = object.value(member, Json(nullptr));
    if (value.is_null()) continue;
    std::optional<std::string> text = text_from_json(value);
    if (!text) return fail(error, "\"" + std::string(member) + "\" must be a string, a bytes object or null");
    std::string given = member == "params" ? info.prefix + *text : *text;
    if (line && *line != given) return fail(error, "\"line\" is not the prefix followed by \"params\"");
    line = std::move(given);
  }
  return true;
}

const Field *find_field(const msg::CarriedFields &fields, std::string_view name) {
  for (const Field &field : fields) {
    if (name == field.name) return &field;
  }
  return nullptr;
}

std::string unknown_field(const zu_msg &msg, const std::string &name) {
  std::string message = "\"" + name + "\" is not a field of " + type_info(msg.type).enumerator;
  const msg::Layout &layout = msg::kLayouts[msg.type];
  if (layout.quirks & msg::kVariant) {
    message += std::string(" when ") + msg::tail_chooser(layout).name +
               (msg::chosen_tail_index(layout, &msg) == 0 ? " is 0" : " is not 0");
  }
  return message;
}

// A list count left out is the length of its list; a list longer than its
// count would lose entries, so it is refused.
bool settle_list_counts(zu_msg &msg, const Json &fields, std::string &error) {
  const msg::CarriedFields carried = msg::carried_fields_of(&msg);
  for (const Field &field : carried) {
    if (field.kind != Kind::List || !fields.contains(field.name)) continue;
    size_t entries = fields[field.name].size();
    const Field *count = nullptr;
    for (const Field &candidate : carried) {
      if (candidate.offset == field.count_offset) count = &candidate;
    }
    if (count == nullptr || !fields.contains(count->name)) {
      field_at<uint32_t>(&msg, field.count_offset) = static_cast<uint32_t>(entries);
    } else if (entries > list_length(msg, field)) {
      return fail(error, std::string("\"") + field.name + "\" has more entries than \"" + count->name + "\" says");
    }
  }
  return true;
}

bool fill_fields(zu_msg &msg, const Json &fields, std::deque<std::string> &texts, std::string &error) {
  // The main fields first: a variant type's last main field chooses which
  // tail fields exist.
  std::span<const Field> main = msg::kLayouts[msg.type].main.fields;
  for (const Field &field : main) {
    if (fields.contains(field.name) && !set_field(msg, field, fields[field.name], texts, error)) return false;
  }
  const msg::CarriedFields carried = msg::carried_fields_of(&msg);
  for (const auto &[name, value] : fields.items()) {
    const Field *field = find_field(carried, name);
    if (field == nullptr) return fail(error, unknown_field(msg, name));
    if (carried.in_main(*field)) continue;
    if (!set_field(msg, *field, value, texts, error)) return false;
  }
  return settle_list_counts(msg, fields, error);
}

}  // namespace

void append_record_members(std::string &out, const zu_msg &msg, std::string_view line,
                           std::span<const char *const> hidden, std::optional<WrittenText> line_json) {
  const TypeInfo &info = type_info(msg.type);
  auto text = [&out](const char *value) {
    if (value == nullptr) {
      out += "null";
    } else {
      append_json_text(out, value);
    }
  };
  out += "\"type\":";
  append_number(out, msg.type);
  out += ",\"name\":";
  append_json_string(out, info.enumerator);
  out += ",\"kind\":";
  append_json_string(out, info.kind);
  out += ",\"prefix\":";
  text(msg.prefix);
  out += ",\"params\":";
  if (line_json) {
    append_json_text_tail(out, line, info.prefix.size(), *line_json);
  } else {
    append_json_text(out, line.substr(std::min(line.size(), info.prefix.size())));
  }
  out += ",\"fields\":{";
  bool first = true;
  for (const Field &field : msg::carried_fields_of(&msg)) {
    if (!first) out += ',';
    first = false;
    append_json_string(out, field.name);
    out += ':';
    bool is_hidden = std::find_if(hidden.begin(), hidden.end(), [&](const char *name) {
                       return std::string_view(name) == field.name;
                     }) != hidden.end();
    if (is_hidden) {
      out += "null";
      continue;
    }
    switch (field.kind) {
      case Kind::U32: append_number(out, field_at<uint32_t>(&msg, field.offset)); break;
      case Kind::I32: append_number(out, field_at<int32_t>(&msg, field.offset)); break;
      case Kind::U16: append_number(out, field_at<uint16_t>(&msg, field.offset)); break;
      case Kind::Flag: append_number(out, field_at<uint8_t>(&msg, field.offset)); break;
      case Kind::Text:
      case Kind::Whole: text(field_at<char *>(&msg, field.offset)); break;
      case Kind::List: {
        out += '[';
        const TextList &list = field_at<TextList>(&msg, field.offset);
        for (uint32_t i = 0; i < list_length(msg, field); ++i) {
          if (i > 0) out += ',';
          text(list[i]);
        }
        out += ']';
        break;
      }
      case Kind::Pointer: append_number(out, reinterpret_cast<uintptr_t>(field_at<void *>(&msg, field.offset))); break;
    }
  }
  out += '}';
}

Json record_to_json(const zu_msg &msg, std::string_view line, std::span<const char *const> hidden) {
  std::string members = "{";
  append_record_members(members, msg, line, hidden);
  members += '}';
  return Json::parse(members, nullptr, false);
}

bool record_from_json(const Json &object, JsonRecord &record, std::string &error) {
  if (!object.is_object()) return fail(error, "not a JSON object");
  uint32_t type = 0;
  if (!choose_type(object, type, error) || !check_members(object, type_info(type), error) ||
      !given_line(object, type_info(type), record.line, error)) {
    return false;
  }
  record.msg.reset(zu_msg_create(type));
  if (!record.msg) return fail(error, "out of memory");
  if (!object.contains("fields")) return true;
  return fill_fields(*record.msg, object["fields"], record.texts, error);
}

}  // namespace zu::tool
