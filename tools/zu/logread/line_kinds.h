// The library's own log lines that carry protocol lines, one recogniser
// each, from the formats the library prints. Each takes the message of an
// entry split by split_library_line and fills a record whose views point
// into that message.
#pragma once

#include <cstdint>
#include <string_view>

#include "sink.h"

namespace zu::logread {

// A message as the library prints it: "[SUB] TEXT", or "[SUB][PSa:b] TEXT"
// with the logging thread's tag.
struct LibraryLine {
  std::string_view subtag;      // "[SKT]"; empty when the message has none
  std::string_view thread_tag;  // "[PS2:67]"; empty when it has none
  std::string_view text;        // the whole message when it has no sub-tag
};
LibraryLine split_library_line(std::string_view message);

// Whether subtag is one the library prints: "[MDLK]", "[DBG]", "[MSG]",
// "[ZUA]", "[SKT]" or "[NID]". In layouts without a tag (thread, raw) a
// line is the library's when it begins with one of them.
bool is_library_subtag(std::string_view subtag);

// zu_mdlk_write's data line, "[MDLK] zu_mdlk_write end, ret:N,
// buf:[LINE](COUNT)": the bytes written and the line sent to the modem.
struct ModemWrite {
  bool ret_read = false;  // ret is a number
  int64_t ret = 0;
  std::string_view line;  // LINE, or all after "buf:[" when not whole
  int64_t count = 0;
  bool whole = false;     // "](COUNT)" ends it
};
bool recognise_modem_write(const LibraryLine &line, ModemWrite &write);

// A socket traffic line, "[SKT] Tx to socket[NAME]-fd:N, len:N" or
// "[SKT] Rx from socket[NAME]-fd:N, len:N".
struct Traffic {
  Direction direction = Direction::kUnknown;
  std::string_view socket;
  int64_t length = 0;
};
bool recognise_traffic(const LibraryLine &line, Traffic &traffic);

// A socket data line, "[SKT] Data:[LINE]".
struct SocketData {
  std::string_view line;  // LINE, or all after "Data:[" when not whole
  bool whole = false;     // "]" ends it
};
bool recognise_socket_data(const LibraryLine &line, SocketData &data);

// zu_msg_sensitive_print's line, "[ZUA] zu_msg_sensitive_print:
// [LINE](COUNT)".
struct MaskedPrint {
  std::string_view line;  // LINE, or all after ": [" when not whole
  int64_t count = 0;
  bool whole = false;     // "](COUNT)" ends it
};
bool recognise_masked_print(const LibraryLine &line, MaskedPrint &print);

// Whether line carries a protocol line (a modem write, a socket's data
// line, a masked print) that lacks its closing mark: cut, or printed on
// several lines when the text holds a line end.
bool goes_on(const LibraryLine &line);

// The warning of a send that failed, "[SKT] (WARNING) Tx to socket[NAME]-fd:N
// failed, ...": socket gets NAME.
bool recognise_send_failure(const LibraryLine &line, std::string_view &socket);

// The error of zu_mdlk_write before it ends the process: "[MDLK] (ERROR)
// write failed for 5 times! restart daemon".
bool is_write_restart(const LibraryLine &line);

// Whether an entry is a warning or error of the library: priority W, E or
// F, or a text that begins with "(WARNING) " or "(ERROR) ".
bool is_notice(char priority, std::string_view text);

}  // namespace zu::logread
