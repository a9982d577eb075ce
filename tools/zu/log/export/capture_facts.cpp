#include "capture_facts.h"

#include <string.h>

#include <algorithm>

namespace zu::tool::exporting {
namespace {

constexpr std::string_view kWord = "fingerprint";
// What comes before and after the word in each mark, and what closes the value.
struct Mark {
  std::string_view before, after;
  char close;
};
constexpr Mark kMarks[] = {
    {"Build ", ": '", '\''},
    {"[ro.build.", "]: [", ']'},
};
// Longer than any mark with its value: a value longer is not taken.
constexpr size_t kCarry = 256;

std::optional<std::string> value_at(std::string_view text, size_t word) {
  for (const Mark &mark : kMarks) {
    if (word < mark.before.size() || text.substr(word - mark.before.size(), mark.before.size()) != mark.before) continue;
    const size_t at = word + kWord.size();
    if (text.substr(at, mark.after.size()) != mark.after) continue;
    const size_t start = at + mark.after.size();
    size_t end = start;
    while (end < text.size() && end - start < kCarry / 2 && text[end] != mark.close && text[end] != '\n') ++end;
    if (end < text.size() && text[end] == mark.close && end > start) return std::string(text.substr(start, end - start));
  }
  return std::nullopt;
}

}  // namespace

void CaptureFacts::add(std::string_view bytes) {
  if (build_) return;
  // A mark cut where the bytes before ended, then the rest.
  search(carry_ + std::string(bytes.substr(0, std::min(bytes.size(), kCarry))));
  search(bytes);
  carry_.assign(bytes.substr(bytes.size() - std::min(bytes.size(), kCarry)));
}

void CaptureFacts::search(std::string_view text) {
  for (size_t from = 0; !build_ && from < text.size();) {
    const void *found = memmem(text.data() + from, text.size() - from, kWord.data(), kWord.size());
    if (found == nullptr) return;
    const size_t word = static_cast<size_t>(static_cast<const char *>(found) - text.data());
    build_ = value_at(text, word);
    from = word + 1;
  }
}

std::optional<std::string> CaptureFacts::device() const {
  if (!build_) return std::nullopt;
  const size_t first = build_->find('/');
  const size_t second = first == std::string::npos ? first : build_->find('/', first + 1);
  const size_t colon = second == std::string::npos ? second : build_->find(':', second + 1);
  if (colon == std::string::npos) return std::nullopt;
  return build_->substr(second + 1, colon - second - 1);
}

}  // namespace zu::tool::exporting
