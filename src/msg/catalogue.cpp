// Making and releasing bare records.
#include "msg/catalogue.h"

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "zu/log.h"

namespace zu::msg {

namespace {

constexpr size_t kAfterType = offsetof(zu_msg, prefix);
// The record after type holds pointers, so on every data model it is a whole
// number of pointer-sized words.
static_assert((sizeof(zu_msg) - kAfterType) % sizeof(uintptr_t) == 0);

// Clears the record after type word by word: compilers write that as a few
// wide stores (a memset of this size becomes a slow string instruction), and
// do not merge it with malloc into calloc, which a test's malloc would miss.
template <size_t... Word>
void clear_after_type(zu_msg *msg, std::index_sequence<Word...>) {
  constexpr uintptr_t kZero = 0;
  char *body = reinterpret_cast<char *>(msg) + kAfterType;
  (memcpy(body + Word * sizeof kZero, &kZero, sizeof kZero), ...);
}

}  // namespace

zu_msg *allocate_record(uint32_t type) {
  auto *msg = static_cast<zu_msg *>(malloc(sizeof(zu_msg)));
  if (msg == nullptr) return nullptr;
  clear_after_type(msg, std::make_index_sequence<(sizeof(zu_msg) - kAfterType) / sizeof(uintptr_t)>{});
  msg->type = type;
  return msg;
}

// A copy of the prefix text, made whole: every prefix with its NUL fits in
// the same small allocation, and a copy of fixed size is a few stores. The
// copy is not checked: a record without prefix is still a record, and the
// builder writes an empty prefix for it.
void apply_prefix_rule(zu_msg *msg) {
  const Prefix &prefix = prefix_of(msg->type);
  msg->prefix = static_cast<char *>(malloc(sizeof prefix.text));
  if (msg->prefix != nullptr) memcpy(msg->prefix, prefix.text, sizeof prefix.text);
}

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
