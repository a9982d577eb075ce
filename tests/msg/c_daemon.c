/* The message header used from C99, as a daemon uses it: parse a line, read
 * its fields by shape, answer with a record of its own. */
#include <stdio.h>
#include <string.h>

#include "zu/msg.h"

static int fail(const char *what) {
  fprintf(stderr, "%s\n", what);
  return 1;
}

int main(void) {
  char line[128];
  zu_msg *cmd = zu_msg_parse("zuattach=1,\"ims\",2,\"pcscf\",3,4,5,6");
  zu_msg *rsp = zu_msg_create(RSP_ATTACH);
  if (cmd == NULL || rsp == NULL) return fail("no record");
  if (cmd->type != CMD_ATTACH || strcmp(cmd->body.cmd_attach.p2, "ims") != 0 || cmd->body.cmd_attach.p8 != 6) {
    return fail("CMD_ATTACH fields");
  }
  rsp->body.ind_oos.p1 = cmd->body.cmd_attach.p1;
  rsp->body.ind_oos.p2 = cmd->body.cmd_attach.p2;
  if (zu_msg_build(rsp, line, sizeof line) != 1 || strcmp(line, "zuattach:1,\"ims\",0,0") != 0) {
    return fail("RSP_ATTACH line");
  }
  zu_msg_free(&cmd);
  zu_msg_free(&rsp);
  return cmd == NULL && rsp == NULL ? 0 : fail("free");
}
