/*
 * A daemon serving local-socket clients on libzu: an accept loop, one
 * thread per client, and a clean shutdown on SIGTERM or SIGINT.
 *
 * Each message a client sends is a protocol line; the server parses it and
 * answers with the line rebuilt from the record ("error:unknown line" when
 * no type matches, "error:refused" for a record the builder refuses), so
 * a long message comes back whole only if its pieces were put back
 * together. On shutdown the server wakes every client thread,
 * waits for them all, closes every socket and prints what it served.
 *
 * A client cannot hold the server: one whose message passes MAX_MESSAGE
 * characters, or that sends no whole message for IDLE_SECONDS, is dropped
 * with a log line; when descriptors run out, the accept loop pauses instead
 * of spinning on a listener that stays readable.
 *
 * Usage: server NAME [IDLE_SECONDS]
 *   NAME: the socket's name in the abstract namespace
 *   IDLE_SECONDS: how long a client may take over a message (default 60)
 */
#define _GNU_SOURCE /* accept4 */
#include <errno.h>
#include <poll.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <zu/zu.h>

#include "message.h"

/* A protocol line is at most a few kilobytes. */
#define MAX_MESSAGE 4096
/* How long the accept loop pauses when descriptors run out, in ms. */
#define ACCEPT_PAUSE_MS 100

static const char *socket_name;
static long idle_seconds = 60;

/* The open client sockets, and how many client threads still run. */
static mtx_t clients_lock;
static cnd_t clients_done;
static list *client_fds;
static int running_clients;
static int32_t clients_served;
static int32_t lines_served;

/* One protocol line in, its rebuilt line out. */
static void answer(int fd, const char *line) {
  char reply[4096];
  zu_msg *msg = zu_msg_parse(line);
  if (msg == NULL) {
    snprintf(reply, sizeof reply, "error:unknown line");
  } else if (zu_msg_build(msg, reply, sizeof reply) != 1) {
    snprintf(reply, sizeof reply, "error:refused");
  }
  zu_msg_free(&msg);
  zu_sock_send(fd, socket_name, reply, 0);
}

/* A client's thread: answers its messages until it closes, the server
 * shuts its socket down, or it is dropped; then closes the socket. */
static int serve_client(void *arg) {
  int fd = (int)(intptr_t)arg;
  for (;;) {
    struct timeval idle = {.tv_sec = idle_seconds};
    char *line;
    enum message_result got = receive_message(fd, socket_name, MAX_MESSAGE, &idle, &line);
    if (got == MESSAGE_TIMED_OUT) {
      ZU_LOG(1, ZU_LOG_WARN, "[ZUA]", 1, "(WARNING) client fd:%d dropped: no whole message in %ld s", fd, idle_seconds);
    } else if (got == MESSAGE_TOO_LONG) {
      ZU_LOG(1, ZU_LOG_WARN, "[ZUA]", 1, "(WARNING) client fd:%d dropped: a message longer than %d characters", fd,
             MAX_MESSAGE);
    }
    if (got != MESSAGE_RECEIVED) break;
    answer(fd, line);
    free(line);
    atomic_add(&lines_served, 1);
  }
  mtx_lock(&clients_lock);
  list_fd_remove(client_fds, fd);
  close(fd);
  if (--running_clients == 0) cnd_broadcast(&clients_done);
  mtx_unlock(&clients_lock);
  return 0;
}

static void start_client(int fd) {
  thrd_t thread;
  mtx_lock(&clients_lock);
  if (list_fd_insert_last(client_fds, fd) < 0 ||
      thrd_create(&thread, serve_client, (void *)(intptr_t)fd) != thrd_success) {
    list_fd_remove(client_fds, fd);
    close(fd);
  } else {
    thrd_detach(thread);
    ++running_clients;
    atomic_add(&clients_served, 1);
  }
  mtx_unlock(&clients_lock);
}

/* Wakes every client thread (its receive sees the socket closed) and waits
 * until all have ended and closed their sockets. */
static void stop_clients(void) {
  mtx_lock(&clients_lock);
  list_iterator *it = list_iterator_create(client_fds);
  int fd;
  while (it != NULL && list_fd_iterator_iterate(it, &fd)) shutdown(fd, SHUT_RDWR);
  list_iterator_destroy(it);
  while (running_clients > 0) cnd_wait(&clients_done, &clients_lock);
  mtx_unlock(&clients_lock);
}

int main(int argc, char **argv) {
  char *end = NULL;
  if (argc == 3) idle_seconds = strtol(argv[2], &end, 10);
  if (argc < 2 || argc > 3 || (end != NULL && (*end != '\0' || idle_seconds <= 0))) {
    fprintf(stderr, "usage: server NAME [IDLE_SECONDS]\n");
    return 2;
  }
  socket_name = argv[1];
  signal(SIGPIPE, SIG_IGN); /* a client gone while answered: send fails instead */

  /* SIGTERM and SIGINT arrive through a descriptor the accept loop polls;
   * blocked here, before any thread starts, so no thread takes them. */
  sigset_t stop_signals;
  sigemptyset(&stop_signals);
  sigaddset(&stop_signals, SIGTERM);
  sigaddset(&stop_signals, SIGINT);
  pthread_sigmask(SIG_BLOCK, &stop_signals, NULL);
  int signal_fd = signalfd(-1, &stop_signals, SFD_CLOEXEC);

  client_fds = list_create();
  int listener = zu_sock_server_create(socket_name, 0, 8);
  if (signal_fd < 0 || client_fds == NULL || listener < 0 ||
      mtx_init(&clients_lock, mtx_plain) != thrd_success || cnd_init(&clients_done) != thrd_success) {
    fprintf(stderr, "server: cannot start\n");
    return 1;
  }

  struct pollfd waits[2] = {{.fd = signal_fd, .events = POLLIN}, {.fd = listener, .events = POLLIN}};
  int pause_told = 0; /* logged once until an accept succeeds again */
  int pausing = 0;
  for (;;) {
    /* A pause watches only the signal: the listener stays readable while
     * the clients that wait cannot be taken. */
    if (poll(waits, pausing ? 1 : 2, pausing ? ACCEPT_PAUSE_MS : -1) < 0) continue; /* interrupted */
    if (waits[0].revents != 0) break; /* SIGTERM or SIGINT */
    if (pausing) {
      pausing = 0;
      continue;
    }
    if (!(waits[1].revents & POLLIN)) continue;
    int fd = accept4(listener, NULL, NULL, SOCK_CLOEXEC);
    if (fd >= 0) {
      pause_told = 0;
      start_client(fd);
    } else if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
      /* Out of descriptors or memory: wait for clients to leave. */
      if (!pause_told) {
        ZU_LOG(1, ZU_LOG_WARN, "[ZUA]", 1, "(WARNING) accept: %s; trying again every %d ms", strerror(errno),
               ACCEPT_PAUSE_MS);
      }
      pause_told = 1;
      pausing = 1;
    }
  }

  close(listener);
  stop_clients();
  list_destroy(client_fds);
  cnd_destroy(&clients_done);
  mtx_destroy(&clients_lock);
  close(signal_fd);
  printf("served %d clients, %d lines\n", (int)clients_served, (int)lines_served);
  return 0;
}
