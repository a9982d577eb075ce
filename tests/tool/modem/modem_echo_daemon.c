/*
 * A daemon for the tests of zu modem, on libzu's public interface. It opens
 * the channel at argv[1] with zu_mdlk_open and answers each read:
 *   "write:TEXT..."  writes TEXT back in one write, with the escapes \0, \r
 *                    and \n made bytes again (to write several lines at once,
 *                    none ended at all, or no bytes);
 *   "chatter:N"      writes N long lines, each in a write of its own, then
 *                    "chatter done";
 *   "signals"        writes "ignored:LIST blocked:LIST", the signals it
 *                    ignores and blocks ("-" for none);
 *   anything else    writes "read N:TEXT", N the bytes read and TEXT them,
 *                    NUL, CR and LF written as \0, \r and \n.
 * At the end of the channel it opens it again; at the second end it exits
 * with status 0. With --own-descriptors before the path, before each open
 * it closes every descriptor but the standard three and opens sockets of
 * its own, as daemons do at their start.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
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

/* Writes the n bytes in one write, waiting while the channel is full
 * rather than backing off as zu_mdlk_write does: a long burst then depends
 * on no reader's speed. */
static void write_waiting(int fd, const char *bytes, int n) {
  while (write(fd, bytes, (size_t)n) < 0 && errno == EAGAIN) {
    struct pollfd room = {fd, POLLOUT, 0};
    poll(&room, 1, 100);
  }
}

static void chatter(int fd, long lines) {
  char line[4000];
  memset(line, 'x', sizeof line);
  for (long i = 1; i <= lines; ++i) {
    int head = snprintf(line, sizeof line, "chatter %ld ", i);
    line[head] = 'x';
    write_waiting(fd, line, (int)sizeof line);
  }
  write_waiting(fd, "chatter done", 12);
}

/* Appends the numbers of the signals in set, or "-". */
static int list_signals(char *out, size_t size, const char *name, const sigset_t *set) {
  int length = snprintf(out, size, "%s:", name);
  const char *separator = "";
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sigismember(set, sig) == 1) {
      length += snprintf(out + length, size - (size_t)length, "%s%d", separator, sig);
      separator = ",";
    }
  }
  if (*separator == '\0') length += snprintf(out + length, size - (size_t)length, "-");
  return length;
}

static int signals_text(char *out, size_t size) {
  sigset_t ignored, blocked;
  sigemptyset(&ignored);
  for (int sig = 1; sig < NSIG; ++sig) {
    struct sigaction action;
    if (sigaction(sig, NULL, &action) == 0 && action.sa_handler == SIG_IGN) sigaddset(&ignored, sig);
  }
  sigprocmask(SIG_BLOCK, NULL, &blocked);
  int length = list_signals(out, size, "ignored", &ignored);
  out[length++] = ' ';
  return length + list_signals(out + length, size - (size_t)length, "blocked", &blocked);
}

static void answer(int fd, const char *in, int n) {
  char out[4200];
  int length = 0;
  if (n >= 8 && memcmp(in, "chatter:", 8) == 0) {
    chatter(fd, strtol(in + 8, NULL, 10));
    return;
  }
  if (n >= 6 && memcmp(in, "write:", 6) == 0) {
    for (int i = 6; i < n; ++i) out[length++] = in[i] == '\\' && i + 1 < n ? byte_of(in[++i]) : in[i];
  } else if (n == 7 && memcmp(in, "signals", 7) == 0) {
    length = signals_text(out, sizeof out);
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

/* Lets go of every descriptor but the standard three, then opens sockets,
 * which take the lowest numbers: those it inherited name its own now. */
static void take_own_descriptors(void) {
  for (int fd = 3; fd < 256; ++fd) close(fd);
  for (int i = 0; i < 8; ++i) {
    int pair[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) break;
  }
}

int main(int argc, char **argv) {
  int own_descriptors = argc > 1 && strcmp(argv[1], "--own-descriptors") == 0;
  if (argc < 2 + own_descriptors) return 1;
  const char *path = argv[1 + own_descriptors];
  for (int opened = 0; opened < 2; ++opened) {
    if (own_descriptors) take_own_descriptors();
    int fd = zu_mdlk_open(path);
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
