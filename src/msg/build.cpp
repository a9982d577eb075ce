// Record to protocol line: the layout table decides how each field is written.
#include <algorithm>
#include <array>
#include <cstring>

#include "msg/layout.h"
#include "msg/uncarried.h"
#include "util/writer.h"
#include "zu/msg.h"

namespace zu::msg {
namespace {

void write_quoted(Writer &out, const char *text) {
  out.put('"');
  out.put_text(text);
  out.put('"');
}

// Every field but the line's first is preceded by ","; so is every list
// entry. The count of a list is written as it stands; at most 10 entries
// follow it.
void write_fields(Writer &out, const zu_msg *msg, std::span<const Field> fields, bool *first) {
  for (const Field &f : fields) {
    if (f.kind != Kind::List) {
      if (!*first) out.put(',');
      *first = false;
    }
    switch (f.kind) {
      case Kind::U32:
        out.put_number(field_at<uint32_t>(msg, f.offset));
        break;
      case Kind::I32:
        out.put_number(field_at<int32_t>(msg, f.offset));
        break;
      case Kind::U16:
        out.put_number(unsigned{field_at<uint16_t>(msg, f.offset)});
        break;
      case Kind::Flag:
        out.put_number(unsigned{field_at<uint8_t>(msg, f.offset)});
        break;
      case Kind::Text:
        write_quoted(out, field_at<char *>(msg, f.offset));
        break;
      case Kind::Whole:
        out.put_text(field_at<char *>(msg, f.offset));
        break;
      case Kind::List: {
        uint32_t count = std::min<uint32_t>(field_at<uint32_t>(msg, f.count_offset), ZU_MSG_LIST_MAX);
        char *const *slots = &field_at<char *>(msg, f.offset);
        for (uint32_t i = 0; i < count; ++i) {
          out.put(',');
          write_quoted(out, slots[i]);
        }
        break;
      }
      case Kind::Pointer:  // no line carries one
        break;
    }
  }
}

// The fields that the line of msg is written from, in order: main (without
// p1 when it is not on the line), then the tail that a variant record carries.
std::array<std::span<const Field>, 2> written_fields(const Layout &layout, const zu_msg *msg) {
  std::span<const Field> main = layout.main.fields;
  if (layout.quirks & kP1NotOnWire) main = main.subspan(1);
  if (layout.quirks & kVariant) return {main, chosen_tail(layout, msg).fields};
  return {main, {}};
}

// The first character of text that its line cannot carry, or NULL.
const char *first_uncarried(const char *text, Kind kind) {
  if (text == nullptr) return nullptr;
  const char *stop = text + strcspn(text, kind == Kind::Whole ? "\r\n" : "\"\r\n");
  return *stop != '\0' ? stop : nullptr;
}

}  // namespace

std::optional<Uncarried> find_uncarried(const zu_msg *msg) {
  for (std::span<const Field> fields : written_fields(kLayouts[msg->type], msg)) {
    for (const Field &f : fields) {
      if (f.kind == Kind::Text || f.kind == Kind::Whole) {
        if (const char *bad = first_uncarried(field_at<char *>(msg, f.offset), f.kind)) return Uncarried{&f, 0, *bad};
      } else if (f.kind == Kind::List) {
        uint32_t count = std::min<uint32_t>(field_at<uint32_t>(msg, f.count_offset), ZU_MSG_LIST_MAX);
        char *const *slots = &field_at<char *>(msg, f.offset);
        for (uint32_t i = 0; i < count; ++i) {
          if (const char *bad = first_uncarried(slots[i], f.kind)) return Uncarried{&f, i, *bad};
        }
      }
    }
  }
  return std::nullopt;
}

}  // namespace zu::msg

extern "C" ZU_API int zu_msg_build(const zu_msg *msg, char *buf, unsigned int size) {
  using namespace zu::msg;
  if (msg == nullptr || buf == nullptr) return 0;
  const Layout *found = layout_of(msg->type);
  if (found == nullptr || (found->quirks & (kRefused | kNoLine))) return 0;
  const Layout &layout = *found;
  if (layout.quirks & kNotBuilt) return 1;
  // Checked whole before anything is written, whatever the size: a refused
  // record leaves buf as it was.
  if (find_uncarried(msg)) return 0;
  if (size == 0) return 1;
  zu::Writer out(buf, size);
  out.put_text(msg->prefix);
  if (layout.quirks & kOkReply) out.put("ok", 2);
  bool first = true;
  for (std::span<const Field> fields : written_fields(layout, msg)) write_fields(out, msg, fields, &first);
  out.finish();
  return 1;
}
