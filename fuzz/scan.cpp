// Chains of parameter scanners over any text. The first bytes choose the
// chain (scanner kind, and whether the out-pointer is NULL); the rest is the
// text. Every result and every stored text must stay inside the text.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "zu/msg.h"

namespace {

constexpr size_t kMaxSteps = 24;

void check(bool ok) {
  if (!ok) abort();
}

// Runs one scanner step of the chosen kind; the stored value goes to the
// out-pointer unless drop is set.
char *step(uint8_t op, char *cursor, char **text_out) {
  bool drop = op & 0x8;
  switch ((op & 0x7) % 5) {
    case 0: {
      uint32_t value = 0;
      return zu_str_get_next_uint32(cursor, drop ? nullptr : &value);
    }
    case 1: {
      int32_t value = 0;
      return zu_str_get_next_int32(cursor, drop ? nullptr : &value);
    }
    case 2: {
      uint16_t value = 0;
      return zu_str_get_next_uint16(cursor, drop ? nullptr : &value);
    }
    case 3: {
      uint8_t value = 2;
      char *next = zu_str_get_next_bool(cursor, drop ? nullptr : &value);
      check(drop || cursor == nullptr || value <= 1);
      return next;
    }
    default:
      return zu_str_get_next_strptr(cursor, drop ? nullptr : text_out);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size == 0) return 0;
  size_t steps = data[0] % (kMaxSteps + 1);
  if (steps > size - 1) steps = size - 1;
  const uint8_t *ops = data + 1;
  size_t text_size = size - 1 - steps;

  char *text = static_cast<char *>(malloc(text_size + 1));
  memcpy(text, ops + steps, text_size);
  text[text_size] = '\0';
  char *end = text + strlen(text);

  char *cursor = text;
  for (size_t i = 0; i < steps; ++i) {
    char *value = nullptr;
    char *next = step(ops[i], cursor, &value);
    check(next == nullptr || (next >= text && next <= end && (cursor == nullptr || next >= cursor)));
    check(value == nullptr || (value >= text && value <= end));
    if (value) check(value + strlen(value) <= end);
    cursor = next;
  }
  free(text);
  return 0;
}
