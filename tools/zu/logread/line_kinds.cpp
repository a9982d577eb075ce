#include "line_kinds.h"

#include <algorithm>
#include <charconv>
#include <iterator>

#include "log/line_texts.h"

namespace zu::logread {
namespace {

constexpr std::string_view kWritePrefix = ZU_TEXT_MODEM_WRITE_NAME ZU_TEXT_MODEM_WRITE_END;
constexpr std::string_view kBufPrefix = ZU_TEXT_MODEM_WRITE_BUFFER;
constexpr std::string_view kMaskedPrefix = ZU_TEXT_MASKED_PRINT_NAME ZU_TEXT_MASKED_PRINT_OPEN;
constexpr std::string_view kCountOpen = ZU_TEXT_COUNT_OPEN;
constexpr std::string_view kCountClose = ZU_TEXT_COUNT_CLOSE;
constexpr std::string_view kDataPrefix = ZU_TEXT_DATA_OPEN;
constexpr std::string_view kDataClose = ZU_TEXT_DATA_CLOSE;
constexpr std::string_view kTxPrefix = ZU_TEXT_TX_TO_SOCKET;
constexpr std::string_view kRxPrefix = ZU_TEXT_RX_FROM_SOCKET;
constexpr std::string_view kSocketFd = ZU_TEXT_SOCKET_FD;
constexpr std::string_view kLength = ZU_TEXT_LENGTH;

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
  size_t close = body.rfind(kCountOpen);
  if (close == std::string_view::npos || !body.ends_with(kCountClose)) return false;
  size_t digits_at = close + kCountOpen.size();
  std::string_view digits = body.substr(digits_at, body.size() - digits_at - kCountClose.size());
  if (!all_digits(digits) || digits.size() > 10 || !whole_number(digits, count)) return false;
  line = body.substr(0, close);
  return true;
}

// The first "]" of text, by a plain loop: it closes a tag a few bytes on,
// which a call of memchr costs more than it finds. Every entry is split.
size_t closing_bracket(std::string_view text) {
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == ']') return i;
  }
  return std::string_view::npos;
}

}  // namespace

LibraryLine split_library_line(std::string_view message) {
  LibraryLine none{{}, {}, message};
  if (!message.starts_with('[')) return none;
  size_t close = closing_bracket(message);
  if (close == std::string_view::npos) return none;
  LibraryLine line{message.substr(0, close + 1), {}, {}};
  std::string_view rest = message.substr(close + 1);
  if (rest.starts_with("[PS")) {
    size_t tag_close = closing_bracket(rest);
    if (tag_close == std::string_view::npos) return none;
    line.thread_tag = rest.substr(0, tag_close + 1);
    rest = rest.substr(tag_close + 1);
  }
  if (!rest.starts_with(' ')) return none;
  line.text = rest.substr(1);
  return line;
}

bool is_library_subtag(std::string_view subtag) {
  return std::find(std::begin(log::kSubtags), std::end(log::kSubtags), subtag) != std::end(log::kSubtags);
}

bool recognise_modem_write(const LibraryLine &line, ModemWrite &write) {
  if (line.subtag != log::kSubtagModem || !line.text.starts_with(kWritePrefix)) return false;
  std::string_view rest = line.text.substr(kWritePrefix.size());
  size_t buf = rest.find(kBufPrefix);
  if (buf == std::string_view::npos) return false;
  write = ModemWrite{};
  write.ret_read = whole_number(rest.substr(0, buf), write.ret);
  write.whole = split_counted(rest.substr(buf + kBufPrefix.size()), write.line, write.count);
  return true;
}

bool recognise_traffic(const LibraryLine &line, Traffic &traffic) {
  if (line.subtag != log::kSubtagSocket) return false;
  bool out = line.text.starts_with(kTxPrefix);
  if (!out && !line.text.starts_with(kRxPrefix)) return false;
  std::string_view rest = line.text.substr(out ? kTxPrefix.size() : kRxPrefix.size());
  size_t close = rest.rfind(kSocketFd);
  if (close == std::string_view::npos) return false;
  std::string_view numbers = rest.substr(close + kSocketFd.size());
  size_t comma = numbers.find(kLength);
  if (comma == std::string_view::npos || !all_digits(numbers.substr(0, comma)) ||
      !whole_number(numbers.substr(comma + kLength.size()), traffic.length))
    return false;
  traffic.direction = out ? Direction::kOut : Direction::kIn;
  traffic.socket = rest.substr(0, close);
  return true;
}

bool recognise_socket_data(const LibraryLine &line, SocketData &data) {
  if (line.subtag != log::kSubtagSocket || !line.text.starts_with(kDataPrefix)) return false;
  data.line = line.text.substr(kDataPrefix.size());
  data.whole = data.line.ends_with(kDataClose);
  if (data.whole) data.line.remove_suffix(kDataClose.size());
  return true;
}

bool recognise_masked_print(const LibraryLine &line, MaskedPrint &print) {
  if (line.subtag != log::kSubtagMasked || !line.text.starts_with(kMaskedPrefix)) return false;
  print = MaskedPrint{};
  print.whole = split_counted(line.text.substr(kMaskedPrefix.size()), print.line, print.count);
  return true;
}

bool goes_on(const LibraryLine &line) {
  ModemWrite write;
  SocketData data;
  MaskedPrint print;
  if (recognise_modem_write(line, write)) return !write.whole;
  if (recognise_socket_data(line, data)) return !data.whole;
  return recognise_masked_print(line, print) && !print.whole;
}

bool recognise_send_failure(const LibraryLine &line, std::string_view &socket) {
  constexpr std::string_view kWarning = "(WARNING) " ZU_TEXT_TX_TO_SOCKET;
  if (line.subtag != log::kSubtagSocket || !line.text.starts_with(kWarning)) return false;
  std::string_view rest = line.text.substr(kWarning.size());
  size_t close = rest.rfind(kSocketFd);
  if (close == std::string_view::npos || rest.find(ZU_TEXT_SEND_FAILED, close) == std::string_view::npos) return false;
  socket = rest.substr(0, close);
  return true;
}

bool is_write_restart(const LibraryLine &line) {
  return line.subtag == log::kSubtagModem && line.text == ZU_TEXT_MODEM_WRITE_RESTART;
}

bool is_notice(char priority, std::string_view text) {
  // The text markers also catch entries from layouts that show no priority.
  return priority == 'W' || priority == 'E' || priority == 'F' || text.starts_with("(WARNING) ") ||
         text.starts_with("(ERROR) ");
}

}  // namespace zu::logread
