/*
 * Receiving whole messages from a local socket, shared by the server and
 * client examples. In message mode zu_sock_recv hands a message longer than
 * the buffer (or not yet wholly arrived) over in pieces: every piece but the
 * last has *rxlen == strlen(rxbuf), the last strlen(rxbuf) + 1. The pieces'
 * texts, appended, are the message.
 */
#ifndef ZU_EXAMPLE_MESSAGE_H
#define ZU_EXAMPLE_MESSAGE_H

#include <stdlib.h>
#include <string.h>
#include <zu/io.h>

/* Receives the next message of fd (name for the log), waiting as the socket
 * blocks, into a new text from malloc that *text points to and the caller
 * frees. 0 with a message; -1 when the peer closed, the receive failed or
 * memory ran out. */
static int receive_message(int fd, const char *name, char **text) {
  char piece[256]; /* small on purpose: longer messages come in pieces */
  char *message = NULL;
  size_t length = 0;
  for (;;) {
    int rxlen = 0;
    if (zu_sock_recv(fd, name, piece, (int)sizeof piece, &rxlen, NULL, ZU_SOCK_RECV_MESSAGE) != 0) break;
    size_t piece_length = strlen(piece);
    char *grown = realloc(message, length + piece_length + 1);
    if (grown == NULL) break;
    message = grown;
    memcpy(message + length, piece, piece_length + 1);
    length += piece_length;
    if ((size_t)rxlen == piece_length + 1) { /* the last piece */
      *text = message;
      return 0;
    }
  }
  free(message);
  return -1;
}

#endif
