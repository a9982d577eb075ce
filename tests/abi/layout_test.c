/* Checks the size and member offsets of every public record against the
 * table of record_layouts.h, in the column of this target's data model, and
 * prints each row that differs. */
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>
#include <zu/zu.h>

#if UINTPTR_MAX == UINT64_MAX
#define ZU_DATA_MODEL(lp64, ilp32) (lp64)
#define ZU_DATA_MODEL_NAME "LP64"
#else
#define ZU_DATA_MODEL(lp64, ilp32) (ilp32)
#define ZU_DATA_MODEL_NAME "ILP32"
#endif

typedef struct layout_row {
  const char *what;
  size_t expected;
  size_t actual;
} layout_row;

static const layout_row rows[] = {
#define ZU_RECORD_SIZE(record, lp64, ilp32) {"sizeof(" #record ")", ZU_DATA_MODEL(lp64, ilp32), sizeof(record)},
#define ZU_MEMBER_SIZE(record, member, lp64, ilp32) \
  {"sizeof(" #record "." #member ")", ZU_DATA_MODEL(lp64, ilp32), sizeof(((record *)0)->member)},
#define ZU_OFFSET(record, member, lp64, ilp32) \
  {"offsetof(" #record ", " #member ")", ZU_DATA_MODEL(lp64, ilp32), offsetof(record, member)},
#include "record_layouts.h"
};

int main(void) {
  size_t count = sizeof rows / sizeof rows[0];
  size_t differ = 0;
  for (size_t i = 0; i < count; ++i) {
    if (rows[i].actual == rows[i].expected) continue;
    printf("%s: %zu, the table says %zu\n", rows[i].what, rows[i].actual, rows[i].expected);
    ++differ;
  }
  printf("%s: %zu of %zu layout rows differ\n", ZU_DATA_MODEL_NAME, differ, count);
  return differ == 0 ? 0 : 1;
}
