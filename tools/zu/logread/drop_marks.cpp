/*
 * Reads the marks that stand for dropped log entries by trimming fixed words until a bare count is
 * left to parse. Both functions may alter mark before returning false, so it holds a result only
 * after true.
 */
#include "drop_marks.h"

#include <charconv>

namespace zu::logread {
namespace {

constexpr std::string_view kUid = "uid=";
constexpr std::string_view kReasons[] = {" expire ", " identical "};

// The whole of text as a count of at most 10 digits.
bool count_of(std::string_view text, int64_t &count) {
  if (text.empty() || text.size() > 10) return false;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
  // from_chars stops at the first non-digit and accepts a minus, so the end and the sign are
  // checked too.
  return error == std::errc() && end == text.data() + text.size() && count >= 0;
}

}  // namespace

bool recognise_chatty(std::string_view message, DropMark &mark) {
  if (!message.starts_with(kUid)) return false;
  std::string_view rest = message.substr(kUid.size());
  if (rest.ends_with(" lines")) {
    rest.remove_suffix(6);
  } else if (rest.ends_with(" line")) {
    rest.remove_suffix(5);
  } else {
    return false;
  }
  for (std::string_view reason : kReasons) {
    // The last match counts, since a process name may hold the same word: "1000 NAME expire 12"
    // gives NAME and 12.
    size_t at = rest.rfind(reason);
    if (at == std::string_view::npos || !count_of(rest.substr(at + reason.size()), mark.count)) continue;
    // "1000(system) NAME", "1000 NAME" or "1000(system)".
    std::string_view who = rest.substr(0, at);
    size_t space = who.find(' ');
    mark.process = space == std::string_view::npos ? std::string_view{} : who.substr(space + 1);
    mark.why = reason.substr(1, reason.size() - 2);
    return true;
  }
  return false;
}

bool recognise_liblog_drop(std::string_view message, DropMark &mark) {
  if (message.starts_with("dropped=")) message.remove_prefix(8);
  // "dropped=12" and "[12]" both come down to "12"; "[]" leaves nothing and is refused.
  if (message.starts_with('[') && message.ends_with(']')) message = message.substr(1, message.size() - 2);
  mark = DropMark{{}, 0, kLiblogTag};
  return count_of(message, mark.count);
}

}  // namespace zu::logread
