// The builder's promise, checked by the fuzz targets: a line it writes in
// full parses back to the fields it was written from. A text that slipped
// through with a double quote, CR or LF would come back cut or split.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <span>

#include "msg/layout.h"
#include "zu/msg.h"

namespace zu::fuzz {

inline void check(bool ok) {
  if (!ok) abort();
}

// Types whose fields the builder writes and the parser reads alike.
inline bool builds_and_parses_alike(uint32_t type) {
  using namespace zu::msg;
  return type < kTypeCount && (kLayouts[type].quirks & (kRefused | kNotParsed | kNoLine)) == 0;
}

inline bool same_text(const char *a, const char *b) { return strcmp(a ? a : "", b ? b : "") == 0; }

inline void check_same_fields(const zu_msg *built, const zu_msg *parsed, std::span<const msg::Field> fields) {
  using msg::field_at;
  using msg::Kind;
  for (const msg::Field &f : fields) {
    switch (f.kind) {
      case Kind::U32:
      case Kind::I32:
        check(field_at<uint32_t>(built, f.offset) == field_at<uint32_t>(parsed, f.offset));
        break;
      case Kind::U16:
        check(field_at<uint16_t>(built, f.offset) == field_at<uint16_t>(parsed, f.offset));
        break;
      case Kind::Flag:  // written as the number it holds, read back as 0 or 1
        check((field_at<uint8_t>(built, f.offset) != 0) == field_at<uint8_t>(parsed, f.offset));
        break;
      case Kind::Text:
      case Kind::Whole:
        check(same_text(field_at<char *>(built, f.offset), field_at<char *>(parsed, f.offset)));
        break;
      case Kind::List: {
        uint32_t count = std::min<uint32_t>(field_at<uint32_t>(built, f.count_offset), ZU_MSG_LIST_MAX);
        for (uint32_t i = 0; i < count; ++i) {
          check(same_text((&field_at<char *>(built, f.offset))[i], (&field_at<char *>(parsed, f.offset))[i]));
        }
        break;
      }
      case Kind::Pointer:
        break;
    }
  }
}

// line is what zu_msg_build wrote for msg, whole (not cut by its buffer).
inline void check_parses_back(const zu_msg *msg, const char *line) {
  if (!builds_and_parses_alike(msg->type) || msg->prefix == nullptr) return;
  zu_msg *parsed = zu_msg_parse(line);
  check(parsed != nullptr && parsed->type == msg->type);
  const msg::Layout &layout = msg::kLayouts[msg->type];
  check_same_fields(msg, parsed, layout.main.fields);
  if (layout.quirks & msg::kVariant) check_same_fields(msg, parsed, msg::chosen_tail(layout, msg).fields);
  zu_msg_free(&parsed);
}

}  // namespace zu::fuzz
