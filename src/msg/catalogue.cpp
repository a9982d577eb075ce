// Making and releasing bare records.
#include "msg/catalogue.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>

#include "zu/log.h"
#include "zu/util.h"

namespace zu::msg {

zu_msg *allocate_record(uint32_t type) {
  auto *msg = static_cast<zu_msg *>(malloc(sizeof(zu_msg)));
  if (msg == nullptr) return nullptr;
  // Clearing only what follows type also keeps the compiler from turning
  // malloc and memset into calloc, which a test's malloc would not see.
  constexpr size_t kAfterType = offsetof(zu_msg, prefix);
  memset(reinterpret_cast<char *>(msg) + kAfterType, 0, sizeof(zu_msg) - kAfterType);
  msg->type = type;
  return msg;
}

// The copy is not checked: a record without prefix is still a record, and
// the builder writes an empty prefix for it.
void apply_prefix_rule(zu_msg *msg) { msg->prefix = strdup(prefix_text(msg->type)); }

}  // namespace zu::msg

extern "C" {

ZU_API zu_msg *zu_msg_create(uint32_t type) {
  zu_msg *msg = zu::msg::allocate_record(type);
  if (msg == nullptr) {
    ZU_LOG(0, ZU_LOG_WARN, "[MSG]", 1, "(WARNING) %s: malloc failed!", "zu_msg_create");
    return nullptr;
  }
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
