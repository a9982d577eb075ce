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
 * socket. On that connection it asks one question at a time, a packet whose
 * first byte is the request, and zu modem answers with one packet holding
 * an int32_t:
 *   'O'         open the channel: 0 with a new channel descriptor attached
 *               (SCM_RIGHTS), or an errno value;
 *   'Q'         the modem-state query (io/modem_state.h of the library):
 *               the state to report;
 *   'W' BYTES   may the daemon write BYTES (at most ZU_MODEM_WRITE_SHOWN of
 *               them, for the session's record): 0, or the errno value the
 *               write fails with.
 * A channel descriptor is one end of another SOCK_SEQPACKET pair: each
 * packet from zu modem is one read of the daemon, each write of the daemon
 * one packet to zu modem.
 */
#ifndef ZU_MODEM_PROTOCOL_H
#define ZU_MODEM_PROTOCOL_H

#include "io/modem_state.h"

#define ZU_MODEM_ENV_DEVICE "ZU_MODEM_DEVICE"
#define ZU_MODEM_ENV_SOCKET "ZU_MODEM_SOCKET"
#define ZU_MODEM_ENV_PID "ZU_MODEM_PID"

#define ZU_MODEM_REQUEST_OPEN 'O'
#define ZU_MODEM_REQUEST_QUERY 'Q'
#define ZU_MODEM_REQUEST_WRITE 'W'

#define ZU_MODEM_WRITE_SHOWN 4096

#endif
