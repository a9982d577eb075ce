/*
 * Splits a message into sub-tag, thread tag and text, then matches the text against the fixed
 * wordings that carry protocol lines. split_library_line comes first, as the recognisers and
 * is_notice work on its result. The records hold views cut from the message, so it must outlive
 * them. Modem writes, socket data and masked prints that lost their closing part are still
 * accepted, with whole false, whereas a traffic line must be complete.
 */
#include "line_kinds.h"

#include <algorithm>
#include <charconv>
#include <iterator>

namespace zu::logread {
namespace {

constexpr std::string_view kWritePrefix = "zu_mdlk_write end, ret:";
constexpr std::string_view kBufPrefix = ", buf:[";
constexpr std::string_view kMaskedPrefix = "zu_msg_sensitive_print: [";
constexpr std::string_view kDataPrefix = "Data:[";
constexpr std::string_view kTxPrefix = "Tx to socket[";
constexpr std::string_view kRxPrefix = "Rx from socket[";

bool all_digits(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The whole of text as a decimal (a leading '-' allowed); false otherwise.
bool whole_number(std::string_view text, int64_t &value) {
  // from_chars stops at the first character that does not fit, so the end is compared as well:
  // "12x" gives false, though value is 12 by then.
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return !text.empty() && error == std::errc() && end == text.data() + text.size();
}

// body is "LINE](COUNT)" when whole; line gets LINE, count COUNT. When not
// whole, line is all of body.
bool split_counted(std::string_view body, std::string_view &line, int64_t &count) {
  line = body;
  // The last "](" is taken because LINE may hold the same characters: "a](b](5)" gives "a](b" and
  // 5.
  size_t close = body.rfind("](");
  if (close == std::string_view::npos || !body.ends_with(')')) return false;
  // The final ')' lies behind "](", so this length cannot go below zero. For "AT](3)" it is 6 - 2
  // - 3 = 1; for "AT]()" it is 0, and all_digits refuses the empty text.
  std::string_view digits = body.substr(close + 2, body.size() - close - 3);
  if (!all_digits(digits) || digits.size() > 10 || !whole_number(digits, count)) return false;
  line = body.substr(0, close);
  return true;
}

}  // namespace

LibraryLine split_library_line(std::string_view message) {
  // With the sub-tag empty no recogniser accepts the line, but is_notice can still read the whole
  // message as text.
  LibraryLine none{{}, {}, message};
  if (!message.starts_with('[')) return none;
  size_t close = message.find(']');
  if (close == std::string_view::npos) return none;
  LibraryLine line{message.substr(0, close + 1), {}, {}};
  std::string_view rest = message.substr(close + 1);
  if (rest.starts_with("[PS")) {
    size_t tag_close = rest.find(']');
    if (tag_close == std::string_view::npos) return none;
    line.thread_tag = rest.substr(0, tag_close + 1);
    rest = rest.substr(tag_close + 1);
  }
  if (!rest.starts_with(' ')) return none;
  line.text = rest.substr(1);
  return line;
}

bool is_library_subtag(std::string_view subtag) {
  constexpr std::string_view kSubtags[] = {"[MDLK]", "[DBG]", "[MSG]", "[ZUA]", "[SKT]", "[NID]"};
  return std::find(std::begin(kSubtags), std::end(kSubtags), subtag) != std::end(kSubtags);
}

bool recognise_modem_write(const LibraryLine &line, ModemWrite &write) {
  if (line.subtag != "[MDLK]" || !line.text.starts_with(kWritePrefix)) return false;
  std::string_view rest = line.text.substr(kWritePrefix.size());
  // The first match ends ret; a later one belongs to LINE.
  size_t buf = rest.find(kBufPrefix);
  if (buf == std::string_view::npos) return false;
  write = ModemWrite{};
  // A ret that is no number does not refuse the line, it only leaves ret_read false.
  write.ret_read = whole_number(rest.substr(0, buf), write.ret);
  write.whole = split_counted(rest.substr(buf + kBufPrefix.size()), write.line, write.count);
  return true;
}

bool recognise_traffic(const LibraryLine &line, Traffic &traffic) {
  if (line.subtag != "[SKT]") return false;
  bool out = line.text.starts_with(kTxPrefix);
  if (!out && !line.text.starts_with(kRxPrefix)) return false;
  std::string_view rest = line.text.substr(out ? kTxPrefix.size() : kRxPrefix.size());
  size_t close = rest.rfind("]-fd:");
  if (close == std::string_view::npos) return false;
  std::string_view numbers = rest.substr(close + 5);
  size_t comma = numbers.find(", len:");
  // The descriptor must be digits but is not kept. The length may be negative, and may be written
  // even when the result is false.
  if (comma == std::string_view::npos || !all_digits(numbers.substr(0, comma)) ||
      !whole_number(numbers.substr(comma + 6), traffic.length))
    return false;
  traffic.direction = out ? Direction::kOut : Direction::kIn;
  traffic.socket = rest.substr(0, close);
  return true;
}

bool recognise_socket_data(const LibraryLine &line, SocketData &data) {
  if (line.subtag != "[SKT]" || !line.text.starts_with(kDataPrefix)) return false;
  data.line = line.text.substr(kDataPrefix.size());
  data.whole = data.line.ends_with(']');
  // Only one bracket goes: "A]]" gives "A]".
  if (data.whole) data.line.remove_suffix(1);
  return true;
}

bool recognise_masked_print(const LibraryLine &line, MaskedPrint &print) {
  if (line.subtag != "[ZUA]" || !line.text.starts_with(kMaskedPrefix)) return false;
  print = MaskedPrint{};
  print.whole = split_counted(line.text.substr(kMaskedPrefix.size()), print.line, print.count);
  return true;
}

bool is_notice(char priority, std::string_view text) {
  // The text markers also catch entries from layouts that show no priority.
  return priority == 'W' || priority == 'E' || priority == 'F' || text.starts_with("(WARNING) ") ||
         text.starts_with("(ERROR) ");
}

}  // namespace zu::logread
