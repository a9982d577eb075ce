// Making and releasing bare records.
#include "msg/catalogue.h"

#include <cstdlib>
#include <cstring>

#include "zu/log.h"
#include "zu/util.h"

namespace zu::msg {

zu_msg *allocate_record() {
  auto *msg = static_cast<zu_msg *>(malloc(sizeof(zu_msg)));
  if (msg != nullptr) memset(msg, 0, sizeof(zu_msg));
  return msg;
}

// The copy is not checked: a record without prefix is still a record, and
// the builder writes an empty prefix for it.
void apply_prefix_rule(zu_msg *msg) { msg->prefix = strdup(prefix_text(msg->type)); }

}  // namespace zu::msg

extern "C" {

ZU_API zu_msg *zu_msg_create(uint32_t type) {
  auto *msg = zu::msg::allocate_record();
  if (msg == nullptr) {
    ZU_LOG(0, ZU_LOG_WARN, "[MSG]", 1, "(WARNING) %s: malloc failed!", "zu_msg_create");
    return nullptr;
  }
  msg->type = type;
  zu::msg::apply_prefix_rule(msg);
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
