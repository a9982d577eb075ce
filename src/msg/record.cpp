// Making and releasing bare records.
#include "msg/record.h"

#include <cstdlib>
#include <cstring>

#include "log/line_texts.h"
#include "log/own_log.h"
#include "msg/catalogue.h"

namespace zu::msg {

zu_msg *allocate_record(uint32_t type) {
  auto *msg = static_cast<zu_msg *>(malloc(sizeof(zu_msg)));
  if (msg == nullptr) return nullptr;
  clear_after_type(msg);
  msg->type = type;
  return msg;
}

// A copy of the prefix text, made whole: every prefix with its NUL fits in
// the same small allocation, and a copy of fixed size is a few stores. The
// copy is not checked: a record without prefix is still a record, and the
// builder writes an empty prefix for it.
void copy_prefix(zu_msg *msg) {
  const Prefix &prefix = prefix_of(msg->type);
  msg->prefix = static_cast<char *>(malloc(sizeof prefix.text));
  if (msg->prefix != nullptr) memcpy(msg->prefix, prefix.text, sizeof prefix.text);
}

}  // namespace zu::msg

extern "C" {

ZU_API zu_msg *zu_msg_create(uint32_t type) {
  zu_msg *msg = zu::msg::allocate_record(type);
  if (msg == nullptr) {
    ZU_OWN_LOG(0, ZU_LOG_WARN, zu::log::kSubtagMessage, 1, "(WARNING) %s: malloc failed!", "zu_msg_create");
    return nullptr;
  }
  zu::msg::copy_prefix(msg);
  return msg;
}

ZU_API void zu_msg_free(zu_msg **msg) {
  if (msg == nullptr || *msg == nullptr) return;
  free((*msg)->prefix);
  free((*msg)->params);
  free(*msg);
  *msg = nullptr;
}

}  // extern "C"
