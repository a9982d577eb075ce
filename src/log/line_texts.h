// The texts of the library's log lines that the tool's log reader reads:
// the sub-tags, and the fixed pieces of the lines that carry protocol lines
// or tell of a failed send. The library builds its formats from them and
// the reader its recognisers, so that the two cannot drift apart. The
// pieces are macros, so that they join the literals of a format the
// compiler checks against its arguments.
#pragma once

#include <string_view>

namespace zu::log {

// The sub-tag that opens each line of a family of the library.
inline constexpr char kSubtagModem[] = "[MDLK]";   // the modem channel
inline constexpr char kSubtagDebug[] = "[DBG]";    // the thread tag registry, process launching
inline constexpr char kSubtagMessage[] = "[MSG]";  // message records, the parser, internal messages
inline constexpr char kSubtagMasked[] = "[ZUA]";   // masked message printing
inline constexpr char kSubtagSocket[] = "[SKT]";   // sockets
inline constexpr char kSubtagAddress[] = "[NID]";  // address helpers
inline constexpr std::string_view kSubtags[] = {kSubtagModem,  kSubtagDebug,  kSubtagMessage,
                                                kSubtagMasked, kSubtagSocket, kSubtagAddress};

}  // namespace zu::log

// Each line below is a format of the library's and the pieces of it that
// the reader looks for.

// The count that closes a modem write's and a masked print's line.
#define ZU_TEXT_COUNT_OPEN "]("
#define ZU_TEXT_COUNT_CLOSE ")"
#define ZU_TEXT_COUNT ZU_TEXT_COUNT_OPEN "%d" ZU_TEXT_COUNT_CLOSE

// zu_mdlk_write's data line, with the function's name: the bytes written,
// then the line and its count.
#define ZU_TEXT_MODEM_WRITE_NAME "zu_mdlk_write"
#define ZU_TEXT_MODEM_WRITE_END " end, ret:"
#define ZU_TEXT_MODEM_WRITE_BUFFER ", buf:["
#define ZU_FORMAT_MODEM_WRITE "%s" ZU_TEXT_MODEM_WRITE_END "%d" ZU_TEXT_MODEM_WRITE_BUFFER "%.*s" ZU_TEXT_COUNT
// The error before zu_mdlk_write ends the process: the line never went out.
#define ZU_TEXT_MODEM_WRITE_RESTART "(ERROR) write failed for 5 times! restart daemon"

// zu_msg_sensitive_print's line, with the function's name: the line (or
// its masked form, a format built from the same pieces), then its count.
#define ZU_TEXT_MASKED_PRINT_NAME "zu_msg_sensitive_print"
#define ZU_TEXT_MASKED_PRINT_OPEN ": ["
#define ZU_FORMAT_MASKED_PRINT "%s" ZU_TEXT_MASKED_PRINT_OPEN "%s" ZU_TEXT_COUNT

// The traffic lines of a socket, and the data line that may follow each.
#define ZU_TEXT_TX_TO_SOCKET "Tx to socket["
#define ZU_TEXT_RX_FROM_SOCKET "Rx from socket["
#define ZU_TEXT_SOCKET_FD "]-fd:"
#define ZU_TEXT_LENGTH ", len:"
#define ZU_FORMAT_TX_TRAFFIC ZU_TEXT_TX_TO_SOCKET "%s" ZU_TEXT_SOCKET_FD "%d" ZU_TEXT_LENGTH "%d"
#define ZU_FORMAT_RX_TRAFFIC ZU_TEXT_RX_FROM_SOCKET "%s" ZU_TEXT_SOCKET_FD "%d" ZU_TEXT_LENGTH "%d"
#define ZU_TEXT_DATA_OPEN "Data:["
#define ZU_TEXT_DATA_CLOSE "]"
#define ZU_FORMAT_DATA ZU_TEXT_DATA_OPEN "%s" ZU_TEXT_DATA_CLOSE

// The warnings of a failed send: the socket named where the traffic line
// names it.
#define ZU_TEXT_SEND_FAILED " failed"
#define ZU_TEXT_TX_INVALID_SOCKET "Tx Error: invalid socket["
#define ZU_FORMAT_SEND_FAILED \
  "(WARNING) " ZU_TEXT_TX_TO_SOCKET "%s" ZU_TEXT_SOCKET_FD "%d" ZU_TEXT_SEND_FAILED ", length should be %lld, rtn: %d"
#define ZU_FORMAT_SEND_INVALID "(WARNING) " ZU_TEXT_TX_INVALID_SOCKET "%s" ZU_TEXT_SOCKET_FD "%d or txbuf[%p]"
