/*
 * What zu modem and its preload library (zu-modem-preload.so) say to each
 * other. zu modem starts the daemon with the library preloaded and these
 * variables set:
 *   ZU_MODEM_DEVICE   the device path that the daemon opens as its channel
 *   ZU_MODEM_SOCKET   the abstract name (without its leading NUL) of the
 *                     SOCK_SEQPACKET socket where zu modem answers, known
 *                     to this session alone
 *   ZU_MODEM_PID      the daemon's pid: any other process (a child of the
 *                     daemon) leaves the path alone
 * The daemon inherits no descriptor of zu modem's: it may close all it
 * inherited, as daemons do. The library connects to the socket when it first
 * needs to, and again whenever the descriptor it connected no longer is that
 * socket. On that connection each packet is a struct zu_modem_head, then
 * the request's bytes. A question waits for its answer, one packet holding
 * an int32_t; a report gets none:
 *   'O'         open the channel: 0 with a new channel descriptor attached
 *               (SCM_RIGHTS), or an errno value;
 *   'Q'         the modem-state query (io/modem_state.h of the library):
 *               the state to report;
 *   'W' BYTES   may the daemon write BYTES (at most ZU_MODEM_WRITE_SHOWN of
 *               them, for the session's record): 0, or the errno value the
 *               write fails with;
 *   'R' BYTES   report: the daemon read BYTES (at most ZU_MODEM_WRITE_SHOWN)
 *               from the channel, value the descriptor;
 *   'L' TAG NUL MESSAGE
 *               report: the daemon's liblog logger got MESSAGE under TAG
 *               (at most ZU_MODEM_LOG_SHOWN bytes in all), value the
 *               priority.
 * A channel descriptor is one end of another SOCK_SEQPACKET pair: each
 * packet from zu modem is one read of the daemon, each write of the daemon
 * one packet to zu modem.
 */
#ifndef ZU_MODEM_PROTOCOL_H
#define ZU_MODEM_PROTOCOL_H

#include <stdint.h>

#include "io/modem_state.h"

#define ZU_MODEM_ENV_DEVICE "ZU_MODEM_DEVICE"
#define ZU_MODEM_ENV_SOCKET "ZU_MODEM_SOCKET"
#define ZU_MODEM_ENV_PID "ZU_MODEM_PID"

#define ZU_MODEM_REQUEST_OPEN 'O'
#define ZU_MODEM_REQUEST_QUERY 'Q'
#define ZU_MODEM_REQUEST_WRITE 'W'
#define ZU_MODEM_REPORT_READ 'R'
#define ZU_MODEM_REPORT_LOG 'L'

#define ZU_MODEM_WRITE_SHOWN 4096
#define ZU_MODEM_LOG_SHOWN 8192

/* What begins each packet: when the daemon's thread tid made it, on the
 * real-time clock. */
struct zu_modem_head {
  uint8_t request;
  uint8_t unused[3];
  int32_t tid;
  int64_t seconds;
  int32_t nanoseconds;
  int32_t value; /* R: the descriptor; L: the priority; else 0 */
};

#endif
