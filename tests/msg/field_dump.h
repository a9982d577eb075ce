// Renders every field of a record through the layout table, for comparing
// whole records in one line: "p1=1 p2='a' list1=['x','y'] text=NULL".
#pragma once

#include <algorithm>
#include <string>

#include "msg/layout.h"
#include "zu/msg.h"

namespace zu::test {

inline std::string quoted(const char *text) { return text == nullptr ? "NULL" : "'" + std::string(text) + "'"; }

inline std::string dump_fields(const zu_msg *msg, std::span<const msg::Field> fields) {
  using msg::field_at;
  using msg::Kind;
  std::string out;
  for (const msg::Field &f : fields) {
    if (!out.empty()) out += ' ';
    out += std::string(f.name) + "=";
    switch (f.kind) {
      case Kind::U32: out += std::to_string(field_at<uint32_t>(msg, f.offset)); break;
      case Kind::I32: out += std::to_string(field_at<int32_t>(msg, f.offset)); break;
      case Kind::U16: out += std::to_string(field_at<uint16_t>(msg, f.offset)); break;
      case Kind::Flag: out += std::to_string(field_at<uint8_t>(msg, f.offset)); break;
      case Kind::Text:
      case Kind::Whole: out += quoted(field_at<char *>(msg, f.offset)); break;
      case Kind::List: {
        uint32_t count = std::min<uint32_t>(field_at<uint32_t>(msg, f.count_offset), ZU_MSG_LIST_MAX);
        out += "[";
        for (uint32_t i = 0; i < count; ++i) out += (i ? "," : "") + quoted((&field_at<char *>(msg, f.offset))[i]);
        out += "]";
        break;
      }
      case Kind::Pointer: out += std::to_string(reinterpret_cast<uintptr_t>(field_at<void *>(msg, f.offset))); break;
    }
  }
  return out;
}

// All fields of a type, the tail chosen by p4 included.
inline std::string dump(const zu_msg *msg) {
  const msg::Layout &layout = msg::kLayouts[msg->type];
  std::string out = dump_fields(msg, layout.main.fields);
  if (layout.quirks & msg::kVariant) {
    uint32_t selector = msg::field_at<uint32_t>(msg, layout.main.fields.back().offset);
    std::string tail = dump_fields(msg, layout.tails[selector != 0].fields);
    out += " " + tail;
  }
  return out;
}

}  // namespace zu::test
