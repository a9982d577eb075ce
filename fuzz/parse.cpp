// Any bytes as a protocol line: parsed, then what was parsed is built into
// buffers of several sizes and printed masked on a release and on another
// build. The line must stay untouched and every built line inside its buffer.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "msg/layout.h"
#include "zu/msg.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

bool writes_line(uint32_t type) {
  using namespace zu::msg;
  return type < kTypeCount && (kLayouts[type].quirks & (kNotBuilt | kRefused | kNoLine)) == 0;
}

// Builds into a buffer of exactly size bytes, so that any write past it is caught.
void build_into(const zu_msg *msg, unsigned size) {
  char *buf = static_cast<char *>(malloc(size == 0 ? 1 : size));
  int result = zu_msg_build(msg, buf, size);
  check(result == (msg->type <= RSP_RESET && msg->type != CMD_IMSCFG ? 1 : 0));
  if (result == 1 && size > 0 && writes_line(msg->type)) check(memchr(buf, '\0', size) != nullptr);
  free(buf);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zu::fuzz::quiet_log();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  char *line = static_cast<char *>(malloc(size + 1));
  memcpy(line, data, size);
  line[size] = '\0';

  zu_msg *msg = zu_msg_parse(line);
  check(memcmp(line, data, size) == 0);
  if (msg != nullptr) {
    for (unsigned buf_size : {0u, 1u, 2u, 17u, 64u, 4096u}) build_into(msg, buf_size);
    zu::fuzz::set_release_build(true);
    check(zu_msg_sensitive_print(msg, line) == 1);
    zu::fuzz::set_release_build(false);
    check(zu_msg_sensitive_print(msg, line) == 0);
    zu_msg_free(&msg);
    check(msg == nullptr);
  }
  free(line);
  return 0;
}
