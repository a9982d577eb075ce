/*
 * A daemon for the tests of zu modem's rules, timing and exit statuses, on
 * libzu's public interface: it says what it likes when it likes. It opens
 * the channel at argv[1], writes "hello" unasked, and answers each read:
 *   "zuwifien=..."  writes "zuwifien:1,0", argv[2] milliseconds later (0
 *                   when not given): a command and its answer
 *   "both:X;Y"      writes Y, then X, in two writes: out of order
 *   "ask:Q"         writes Q and waits for the modem's answer A, then
 *                   writes "got:A"
 *   "late:MS:TEXT"  writes TEXT MS milliseconds later
 *   "crash:MS"      aborts MS milliseconds later, reading nothing more
 *   "exit:N"        exits with status N
 *   anything else   writes "got:LINE"
 * Each line read is logged as "[ZUA] read [LINE]". At the end of the
 * channel it exits with status 0. With --own-logger before the path it sets
 * a liblog logger of its own, which writes "own logger: MESSAGE" to
 * standard error.
 */
#define _GNU_SOURCE
#include <errno.h>
#include <poll.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#include <unistd.h>
#include <android/log.h>
#include <zu/zu.h>

static void write_line(int fd, const char *line) { zu_mdlk_write(fd, line, (int)strlen(line) + 1); }

static void sleep_ms(long ms) {
  struct timespec pause = {ms / 1000, (ms % 1000) * 1000000};
  while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
  }
}

/* Reads the next line, waiting for it; 0 at the end of the channel. */
static int read_line(int fd, char *line, int size) {
  for (;;) {
    struct pollfd ready = {fd, POLLIN, 0};
    poll(&ready, 1, -1);
    int n = zu_mdlk_read(fd, line, size - 1);
    if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
    if (n <= 0) return 0;
    line[n] = '\0';
    line[strcspn(line, "\r\n")] = '\0';
    ZU_LOG(0, ZU_LOG_INFO, "[ZUA]", 1, "read [%s]", line);
    return 1;
  }
}

static long answer_delay_ms;

static void answer(int fd, char *line) {
  char out[2100];
  char *rest;
  if (strncmp(line, "zuwifien=", 9) == 0) {
    sleep_ms(answer_delay_ms);
    write_line(fd, "zuwifien:1,0");
  } else if (strncmp(line, "both:", 5) == 0 && (rest = strchr(line, ';')) != NULL) {
    *rest = '\0';
    write_line(fd, rest + 1);
    write_line(fd, line + 5);
  } else if (strncmp(line, "ask:", 4) == 0) {
    write_line(fd, line + 4);
    char reply[2048];
    if (!read_line(fd, reply, (int)sizeof reply)) exit(0);
    snprintf(out, sizeof out, "got:%s", reply);
    write_line(fd, out);
  } else if (strncmp(line, "late:", 5) == 0) {
    char *text = strchr(line + 5, ':');
    sleep_ms(strtol(line + 5, NULL, 10));
    write_line(fd, text != NULL ? text + 1 : "");
  } else if (strncmp(line, "crash:", 6) == 0) {
    sleep_ms(strtol(line + 6, NULL, 10));
    abort();
  } else if (strncmp(line, "exit:", 5) == 0) {
    exit((int)strtol(line + 5, NULL, 10));
  } else {
    snprintf(out, sizeof out, "got:%s", line);
    write_line(fd, out);
  }
}

static void own_logger(const struct __android_logger_data *data, const char *message) {
  (void)data;
  fprintf(stderr, "own logger: %s\n", message);
}

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "--own-logger") == 0) {
    __android_log_set_logger(own_logger);
    --argc;
    ++argv;
  }
  if (argc < 2) return 1;
  answer_delay_ms = argc > 2 ? strtol(argv[2], NULL, 10) : 0;
  int fd = zu_mdlk_open(argv[1]);
  if (fd < 0) return 1;
  write_line(fd, "hello");
  char line[2048];
  while (read_line(fd, line, (int)sizeof line)) answer(fd, line);
  close(fd);
  return 0;
}
