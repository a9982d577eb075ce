/*
 * Receiving whole messages from a local socket, for the C examples (C++ has
 * zu::message_reader in zu/zu.hpp). In message mode zu_sock_recv hands a
 * message longer than the buffer (or not yet wholly arrived) over in
 * pieces: every piece but the last has *rxlen == strlen(rxbuf), the last
 * strlen(rxbuf) + 1. The pieces' texts, appended, are the message.
 */
#ifndef ZU_EXAMPLE_MESSAGE_H
#define ZU_EXAMPLE_MESSAGE_H

#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <zu/io.h>

/* What receive_message got. */
enum message_result {
  MESSAGE_ENDED = -1,    /* the peer closed, a receive failed or memory ran out */
  MESSAGE_RECEIVED = 0,  /* *text holds the message */
  MESSAGE_TIMED_OUT = 1, /* the whole message did not come in time */
  MESSAGE_TOO_LONG = 2,  /* longer than max_length: the rest is still queued, so drop the peer */
};

/* Receives the next message of fd (name for the log), of at most
 * max_length characters, into a new text from malloc that *text points to
 * and the caller frees. With timeout not NULL the whole message must come
 * within it (each wait counts it down); with NULL the call waits as the
 * socket blocks. */
static enum message_result receive_message(int fd, const char *name, size_t max_length, struct timeval *timeout,
                                           char **text) {
  char piece[256]; /* small on purpose: longer messages come in pieces */
  char *message = NULL;
  size_t length = 0;
  enum message_result result = MESSAGE_ENDED;
  for (;;) {
    int rxlen = 0;
    int got = zu_sock_recv(fd, name, piece, (int)sizeof piece, &rxlen, timeout, ZU_SOCK_RECV_MESSAGE);
    if (got != 0) {
      result = got == 1 ? MESSAGE_TIMED_OUT : MESSAGE_ENDED;
      break;
    }
    size_t piece_length = strlen(piece);
    if (length + piece_length > max_length) {
      result = MESSAGE_TOO_LONG;
      break;
    }
    char *grown = realloc(message, length + piece_length + 1);
    if (grown == NULL) break;
    message = grown;
    memcpy(message + length, piece, piece_length + 1);
    length += piece_length;
    if ((size_t)rxlen == piece_length + 1) { /* the last piece */
      *text = message;
      return MESSAGE_RECEIVED;
    }
  }
  free(message);
  return result;
}

#endif
