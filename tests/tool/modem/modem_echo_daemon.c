/*
 * A daemon for the tests of zu modem, on libzu's public interface. It opens
 * the channel at argv[1] with zu_mdlk_open and answers each read:
 *   "write:TEXT..."  writes TEXT back in one write, with the escapes \0, \r
 *                    and \n made bytes again (to write several lines at once,
 *                    or none ended at all);
 *   anything else    writes "read N:TEXT", N the bytes read and TEXT them,
 *                    NUL, CR and LF written as \0, \r and \n.
 * At the end of the channel it opens it again; at the second end it exits
 * with status 0.
 */
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <string.h>
#include <unistd.h>
#include <zu/zu.h>

static const char kEscapes[] = {'\0', '0', '\r', 'r', '\n', 'n'};

/* The escape letter of byte, or 0 when it is written as it is. */
static char escape_of(char byte) {
  for (size_t i = 0; i < sizeof kEscapes; i += 2) {
    if (kEscapes[i] == byte) return kEscapes[i + 1];
  }
  return 0;
}

static char byte_of(char letter) {
  for (size_t i = 0; i < sizeof kEscapes; i += 2) {
    if (kEscapes[i + 1] == letter) return kEscapes[i];
  }
  return letter;
}

static void answer(int fd, const char *in, int n) {
  char out[4200];
  int length = 0;
  if (n >= 6 && memcmp(in, "write:", 6) == 0) {
    for (int i = 6; i < n; ++i) out[length++] = in[i] == '\\' && i + 1 < n ? byte_of(in[++i]) : in[i];
  } else {
    length = snprintf(out, sizeof out, "read %d:", n);
    for (int i = 0; i < n; ++i) {
      char letter = escape_of(in[i]);
      if (letter != 0) out[length++] = '\\';
      out[length++] = letter != 0 ? letter : in[i];
    }
    out[length++] = '\0';
  }
  zu_mdlk_write(fd, out, length);
}

int main(int argc, char **argv) {
  if (argc < 2) return 1;
  for (int opened = 0; opened < 2; ++opened) {
    int fd = zu_mdlk_open(argv[1]);
    if (fd < 0) return 1;
    for (;;) {
      struct pollfd ready = {fd, POLLIN, 0};
      poll(&ready, 1, -1);
      char in[2048];
      int n = zu_mdlk_read(fd, in, (int)sizeof in);
      if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
      if (n <= 0) break;
      answer(fd, in, n);
    }
    close(fd);
  }
  return 0;
}
