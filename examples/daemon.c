/*
 * A minimal offload daemon step, on libzu's installed headers and library:
 * take a CMD_ATTACH line from the modem, log it as a release build wants,
 * and answer it with RSP_ATTACH. A real daemon reads the line with
 * zu_mdlk_read and writes the answer with zu_mdlk_write; here the line is
 * the first argument and the answer goes to standard output.
 */
#include <stdio.h>
#include <string.h>
#include <zu/zu.h>

int main(int argc, char **argv) {
  const char *line = argc > 1 ? argv[1] : "zuattach=1,\"ims\",3,\"epdg.example.net\",0,1,0,0";
  zu_msg *request = zu_msg_parse(line);
  if (request == NULL || request->type != CMD_ATTACH) {
    fprintf(stderr, "not a CMD_ATTACH line: %s\n", line);
    zu_msg_free(&request);
    return 1;
  }
  /* On a release build libzu logs the line masked; otherwise it is ours to log. */
  if (!zu_msg_sensitive_print(request, line)) {
    ZU_LOG(1, ZU_LOG_INFO, "[ZUA]", 1, "from modem: [%s](%d)", line, (int)strlen(line));
  }

  zu_msg *answer = zu_msg_create(RSP_ATTACH);
  if (answer == NULL) {
    zu_msg_free(&request);
    return 1;
  }
  answer->body.ind_oos.p1 = request->body.cmd_attach.p1;
  answer->body.ind_oos.p2 = request->body.cmd_attach.p2; /* points into request's params */
  answer->body.ind_oos.p3 = request->body.cmd_attach.p3;
  answer->body.ind_oos.p4 = 0;
  /* The builder refuses a text the line cannot carry (a quote, CR or LF):
   * the answer is then not sent. */
  char out[256];
  int built = zu_msg_build(answer, out, sizeof out);
  if (built) puts(out);

  zu_msg_free(&answer);
  zu_msg_free(&request);
  return built ? 0 : 1;
}
