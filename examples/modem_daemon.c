/*
 * The modem side of an offload daemon, on libzu's installed headers and
 * library: open the modem channel (zu_mdlk_open waits until the modem is
 * ready), wait for a line, read it, parse it, log it as a release build
 * wants, and answer the commands it knows. It ends with status 0 when the
 * modem goes away (a read of 0 bytes), and with status 2 from inside
 * zu_mdlk_write when the channel refuses five writes in a row.
 *
 * On a host, zu modem plays the modem:
 *   zu modem --device /dev/zu_modem --script examples/modem/exchange.txt \
 *     -- ./modem_daemon /dev/zu_modem
 */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zu/zu.h>

/* The answer to request, built into out; 0 when the daemon does not answer it. */
static int build_answer(const zu_msg *request, char *out, size_t size) {
  zu_msg *answer = NULL;
  switch (request->type) {
    case CMD_WIFIEN: /* WiFi calling on or off: done */
      answer = zu_msg_create(RSP_WIFIEN);
      if (answer != NULL) {
        answer->body.cmd_dpd.p1 = request->body.cmd_wifien.p1;
        answer->body.cmd_dpd.p2 = 0;
      }
      break;
    case CMD_ATTACH: /* a tunnel for the PDN: here at once, with cause 0 */
      answer = zu_msg_create(RSP_ATTACH);
      if (answer != NULL) {
        answer->body.ind_oos.p1 = request->body.cmd_attach.p1;
        answer->body.ind_oos.p2 = request->body.cmd_attach.p2; /* points into request's params */
        answer->body.ind_oos.p3 = request->body.cmd_attach.p3;
        answer->body.ind_oos.p4 = 0;
      }
      break;
    case CMD_DETACH: /* the tunnel goes: the same fields back */
      answer = zu_msg_create(RSP_DETACH);
      if (answer != NULL) answer->body.ind_oos = request->body.ind_oos;
      break;
    default: return 0;
  }
  int built = answer != NULL && zu_msg_build(answer, out, size);
  zu_msg_free(&answer);
  return built;
}

/* Handles one line from the modem. */
static void handle_line(int fd, const char *line) {
  zu_msg *request = zu_msg_parse(line);
  if (request == NULL) {
    ZU_LOG(0, ZU_LOG_WARN, "[ZUA]", 1, "(WARNING) not a protocol line: [%s]", line);
    return;
  }
  /* On a release build libzu logs the line masked; otherwise it is ours to log. */
  if (!zu_msg_sensitive_print(request, line)) {
    ZU_LOG(1, ZU_LOG_INFO, "[ZUA]", 1, "from modem: [%s](%d)", line, (int)strlen(line));
  }
  char out[512];
  if (build_answer(request, out, sizeof out)) {
    zu_mdlk_write(fd, out, (int)strlen(out) + 1); /* the line and its NUL */
  } else {
    ZU_LOG(0, ZU_LOG_WARN, "[ZUA]", 1, "(WARNING) no answer to [%s]", line);
  }
  zu_msg_free(&request);
}

int main(int argc, char **argv) {
  const char *path = argc > 1 ? argv[1] : "/dev/zu_modem";
  int fd = zu_mdlk_open(path); /* returns once the modem is ready */
  if (fd < 0) return 1;
  for (;;) {
    /* The descriptor is non-blocking: wait for the modem's next line. */
    struct pollfd ready = {fd, POLLIN, 0};
    if (poll(&ready, 1, -1) < 0 && errno != EINTR) break;
    char line[2048];
    int n = zu_mdlk_read(fd, line, (int)sizeof line - 1);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) {
      close(fd);
      if (n == 0) printf("the modem has gone\n");
      return n == 0 ? 0 : 1;
    }
    /* One read is one line; it may end with a NUL, CR or LF. */
    line[n] = '\0';
    line[strcspn(line, "\r\n")] = '\0';
    handle_line(fd, line);
  }
  close(fd);
  return 1;
}
