/* A daemon that reads zu_print_lv and g_log_level itself holds copies of
 * them; the library must use those copies, so both see the same state. */
#include <stdio.h>
#include <string.h>

#include "zu/log.h"
#include "zu/util.h"

static int calls;
static char last_subtag[16];

static int counting_print(int priority, const char *tag, const char *subtag, int tag_flag, const char *fmt, ...) {
  (void)priority, (void)tag, (void)tag_flag, (void)fmt;
  ++calls;
  snprintf(last_subtag, sizeof last_subtag, "%s", subtag);
  return 0;
}

int main(void) {
  if (g_log_level != 1 || zu_print_lv[0] != zu_print_lv[1] || zu_print_lv[1] == zu_print_lv[2]) {
    fprintf(stderr, "unexpected initial log state\n");
    return 1;
  }
  zu_log_switch_lv(2);
  if (g_log_level != 2 || zu_print_lv[2] != zu_print_lv[0] || zu_print_lv[3] == zu_print_lv[0]) {
    fprintf(stderr, "zu_log_switch_lv not seen by the program\n");
    return 1;
  }
  /* ip_str_to_bin logs a malformed address on slot 0. */
  zu_print_fn saved = zu_print_lv[0];
  zu_print_lv[0] = counting_print;
  unsigned char out[16];
  int rc = ip_str_to_bin("abc", out);
  zu_print_lv[0] = saved;
  if (rc != 0 || calls != 1 || strcmp(last_subtag, "[NID]") != 0) {
    fprintf(stderr, "the library did not call the slot the program stored (calls %d)\n", calls);
    return 1;
  }
  puts("library and program share the log slots and level");
  return 0;
}
