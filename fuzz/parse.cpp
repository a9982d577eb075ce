// Any bytes as a protocol line: parsed, then what was parsed is built into
// buffers of several sizes and printed masked on a release and on another
// build. The line must stay untouched, every built line inside its buffer,
// the result the same at every size (a refused record leaves the buffer as
// it was), and a line built whole must parse back to the same fields.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "fuzz_support.h"
#include "round_trip.h"
#include "zu/msg.h"

namespace {

using zu::fuzz::check;

// Builds into a buffer of exactly size bytes, so that any write past it is
// caught; returns the result.
int build_into(const zu_msg *msg, unsigned size) {
  char *buf = static_cast<char *>(malloc(size == 0 ? 1 : size));
  memset(buf, 'x', size);
  int result = zu_msg_build(msg, buf, size);
  if (result == 1 && size > 0) check(memchr(buf, '\0', size) != nullptr);
  if (result == 0) {
    for (unsigned i = 0; i < size; ++i) check(buf[i] == 'x');
  }
  free(buf);
  return result;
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
    int result = build_into(msg, 4096);
    if (msg->type > RSP_RESET || msg->type == CMD_IMSCFG) check(result == 0);
    for (unsigned buf_size : {0u, 1u, 2u, 17u, 64u}) check(build_into(msg, buf_size) == result);
    char whole[4096];
    if (result == 1 && zu_msg_build(msg, whole, sizeof whole) == 1 && strlen(whole) + 1 < sizeof whole) {
      check(strpbrk(whole, "\r\n") == nullptr);
      zu::fuzz::check_parses_back(msg, whole);
    }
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
