/*
 * A client of the server example: connects to the server's socket, sends
 * each line given as a message, and prints each answer on a line of its own.
 * The server may not listen yet: the connection is tried for up to 5 s.
 *
 * Usage: client NAME LINE...
 */
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
#include <zu/zu.h>

#include "message.h"

int main(int argc, char **argv) {
  if (argc < 3) {
    fprintf(stderr, "usage: client NAME LINE...\n");
    return 2;
  }
  const char *name = argv[1];
  int fd = -1;
  for (int attempt = 0; attempt < 250 && fd < 0; ++attempt) {
    fd = zu_sock_client_connect(name, 0);
    if (fd < 0) {
      struct timespec pause = {0, 20 * 1000 * 1000};
      thrd_sleep(&pause, NULL);
    }
  }
  if (fd < 0) return 1;

  int status = 0;
  for (int i = 2; i < argc && status == 0; ++i) {
    char *reply;
    if (zu_sock_send(fd, name, argv[i], 0) != 0 || receive_message(fd, name, &reply) != 0) {
      status = 1;
    } else {
      puts(reply);
      free(reply);
    }
  }
  close(fd);
  return status;
}
