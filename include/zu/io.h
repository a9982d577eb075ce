/**
 * @file
 * Transports: the modem channel (a character device carrying protocol lines)
 * and Android local stream sockets, on which a message is a text line
 * followed by one NUL byte. Every descriptor returned here is close-on-exec
 * and belongs to the caller, who closes it with close().
 */
#ifndef ZU_IO_H
#define ZU_IO_H

#include <sys/time.h>

#include "zu/api.h"

ZU_BEGIN_DECLS

/** @defgroup zu_mdlk modem channel
 * @{ */

/** Opens the modem channel device at path (read-write, close-on-exec), makes it
 * non-blocking and waits, one state query a second without limit, until the
 * modem reports ready. Returns the descriptor, the caller's to close; or -1
 * (logged) with errno when the device cannot be opened or set up or a query
 * fails (EIO for a negative state), nothing staying open. A NULL path: -1,
 * EINVAL, logged. */
ZU_API int zu_mdlk_open(const char *path);

/** One read(fd, buf, len), neither waiting nor retrying: the byte count, 0, or
 * -1 with errno (EAGAIN when nothing is pending). A NULL buf or a negative
 * len: nothing read, -1, EINVAL. */
ZU_API int zu_mdlk_read(int fd, char *buf, int len);

/** Writes all len (0 or more) bytes of buf, a protocol line ending in a NUL
 * that len may or may not count. A failed write is retried after waits of
 * 0.1, 0.2, 0.4 and 0.8 s; the fifth failure in a row ends the process with
 * exit status 2 so that the daemon is restarted. Returns 0. A NULL buf or a
 * negative len: nothing written, no wait, -1, EINVAL, logged. */
ZU_API int zu_mdlk_write(int fd, const char *buf, int len);

/** @} */

/** @defgroup zu_sock_endpoint local socket endpoints
 * @{ */

/** A listening local stream socket for name. With from_init non-zero it is the
 * socket Android init created for the service (environment variable
 * "ANDROID_SOCKET_" + name, at most 48 characters of name counting, whose
 * value must start with the descriptor's digits); with 0 a new socket bound to
 * name in the abstract namespace. backlog goes to listen.
 * Returns the descriptor, close-on-exec and the caller's to close; or -1,
 * logged with the reason (a socket from init is closed too), errno telling
 * it: ENOENT no such variable, EINVAL a value without digits or a NULL name,
 * ERANGE a number beyond int, EBADF a negative one, ENAMETOOLONG a name too
 * long for a socket address, else that of the failed socket, bind or listen. */
ZU_API int zu_sock_server_create(const char *name, int from_init, int backlog);

/** A local stream socket connected to name in namespace ns (0 abstract,
 * 1 reserved, 2 file system). Returns the descriptor, close-on-exec and the
 * caller's to close; or -1, logged with the reason, errno telling it: EINVAL
 * an unknown namespace or a NULL name, ENAMETOOLONG a name too long for the
 * namespace, else that of the failed socket or connect (ECONNREFUSED: no
 * server listens). */
ZU_API int zu_sock_client_connect(const char *name, int ns);

/** @} */

/** @defgroup zu_sock_transfer socket send and receive
 * @{ */

/** Receive modes of zu_sock_recv. Any value other than 0 and 1 peeks.
 * @{ */
#define ZU_SOCK_RECV_PLAIN 0
#define ZU_SOCK_RECV_MESSAGE 1
#define ZU_SOCK_RECV_PEEK 2
/** @} */

/** Sends len bytes of txbuf; with len 0, the text in txbuf and its NUL. name
 * is the socket's name for the log. Short sends and signals do not end it:
 * returns 0 once every byte was sent, else -1, logged, with errno: EBADF a
 * negative fd; EINVAL a NULL name or txbuf; EMSGSIZE a text whose length + 1
 * exceeds INT_MAX (nothing sent); else the send's. When a send fails after
 * some bytes went out, the warning line gives their number: on a non-blocking
 * socket -1 also comes when the rest would block (EAGAIN); the stream's
 * framing is then lost, and the socket must be closed. As with send(), a peer
 * that has closed raises SIGPIPE unless the process ignores it. */
ZU_API int zu_sock_send(int fd, const char *name, const char *txbuf, int len);

/** Receives at most rxbuf_len - 1 bytes (rxbuf_len at least 2) into rxbuf;
 * name is the socket's name for the log.
 * With timeout not NULL it first waits that long for data, a handled signal
 * not ending the wait, and writes the time that was left back into *timeout;
 * once the wait says ready it receives without blocking, and when the bytes
 * are gone by then (another thread took them) it waits again for the time
 * left, so that the call never outlasts *timeout. With NULL it does not
 * wait and the socket blocks or not as it is set (a handled signal does not
 * end the receive either).
 * *rxlen is set to the byte count received.
 * Modes: ZU_SOCK_RECV_PLAIN takes what is pending, adding no NUL;
 * ZU_SOCK_RECV_PEEK copies what is pending and leaves it queued;
 * ZU_SOCK_RECV_MESSAGE takes exactly one message: rxbuf holds its text and
 * *rxlen is its length + 1. A message longer than rxbuf_len - 2 characters,
 * or not yet wholly arrived, is taken in pieces, one a call, the rest staying
 * queued: each piece is a text in rxbuf (at most rxbuf_len - 1 characters);
 * every piece but the last has *rxlen == strlen(rxbuf), the last
 * *rxlen == strlen(rxbuf) + 1. To put a message back together, append each
 * piece's text until the piece with the + 1 (examples/message.h). A stream
 * socket keeps no message boundaries, so the message mode makes two receives:
 * a peek that finds the NUL, then a take of exactly that many bytes. Another
 * thread receiving between the two breaks the message: one thread only may
 * receive on a socket.
 * Returns 0 with data, 1 when the time-out ran out (*rxlen 0), -1 when the peer
 * closed (*rxlen 0), on a failed wait (*rxlen 0) or receive (*rxlen -1), and
 * for rejected arguments (*rxlen untouched). Every -1, with *rxlen, errno
 * and the line logged:
 * - fd negative: untouched, EBADF, warning;
 * - name, rxbuf or rxlen NULL, rxbuf_len below 2: untouched, EINVAL, warning;
 * - the wait failed (fd not open, negative time): 0, the wait's, none;
 * - the peer closed: 0, not set, "closed";
 * - the receive failed: -1, the receive's, warning. */
ZU_API int zu_sock_recv(int fd, const char *name, char *rxbuf, int rxbuf_len, int *rxlen,
                        struct timeval *timeout, int mode);

/** Reads and throws away everything pending on fd (name for the log),
 * waiting at most 100 ms in all for more. Returns 1 once the wait ran out, -1
 * when the peer closed or a wait or receive failed, with errno as from
 * zu_sock_recv (EINVAL for a NULL name). */
ZU_API int zu_sock_recv_buf_clear(int fd, const char *name);

/** @} */

ZU_END_DECLS

#endif
