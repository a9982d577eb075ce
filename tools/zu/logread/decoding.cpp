#include "decoding.h"

#include <cerrno>
#include <cstring>
#include <new>
#include <span>

#include "msg/layout.h"

namespace zu::logread {
namespace {

// Whether the parsed masked text of field shows "***" in its place.
bool shows_mask(const zu_msg &record, const msg::Field &field) {
  if (field.kind != msg::Kind::Text || (field.mask != msg::Mask::Hidden && field.mask != msg::Mask::HiddenStored))
    return false;
  const char *text = msg::field_at<char *>(&record, field.offset);
  return text != nullptr && std::strcmp(text, msg::kMaskedText) == 0;
}

}  // namespace

void decode_message(LogMessage &message, std::string &scratch) {
  scratch.assign(message.line);
  errno = 0;
  message.record.reset(zu_msg_parse(scratch.c_str()));
  // Out of memory, the parser finds no record either: that is no line
  // without a known keyword, but what the program's new-handler is for.
  if (!message.record && errno == ENOMEM) {
    if (std::new_handler out_of_memory = std::get_new_handler()) out_of_memory();
  }
  message.hidden.clear();
  if (!message.masked || !message.record || message.record->type >= msg::kTypeCount) return;
  const zu_msg &record = *message.record;
  const msg::Layout &layout = msg::kLayouts[record.type];
  msg::MaskedForm form = msg::masked_form_of(layout, &record);
  if (!form.masked) return;
  // The masked form of a type whose p1 is not on the wire shows p1 where the
  // parser reads p2: nothing it read can be trusted.
  bool all_hidden = layout.quirks & msg::kP1NotOnWire;
  // The form writes the first form.count fields of the record; the hidden
  // tail stands for the rest.
  size_t index = 0;
  auto walk = [&](std::span<const msg::Field> fields) {
    for (const msg::Field &field : fields) {
      bool hidden = all_hidden || index >= form.count || shows_mask(record, form.fields[index]);
      if (hidden) message.hidden.push_back(field.name);
      ++index;
    }
  };
  walk(layout.main.fields);
  if (layout.quirks & msg::kVariant) walk(msg::chosen_tail(layout, &record).fields);
}

}  // namespace zu::logread
