#include "capture_facts.h"

#include <string.h>

#include <algorithm>

namespace zu::tool::exporting {
namespace {

// The marks and what closes the value behind each.
struct Mark {
  std::string_view opening;
  char close;
  bool build;  // or the model
};
constexpr Mark kMarks[] = {
    {"Build fingerprint: '", '\'', true},
    {"[ro.build.fingerprint]: [", ']', true},
    {"[ro.product.model]: [", ']', false},
};
// Longer than any mark with its value: a value longer is not taken.
constexpr size_t kCarry = 256;

std::optional<std::string> value_after(std::string_view text, const Mark &mark) {
  const void *found = memmem(text.data(), text.size(), mark.opening.data(), mark.opening.size());
  if (found == nullptr) return std::nullopt;
  size_t at = static_cast<const char *>(found) - text.data() + mark.opening.size();
  size_t end = at;
  while (end < text.size() && end - at < kCarry / 2 && text[end] != mark.close && text[end] != '\n') ++end;
  if (end == text.size() || text[end] != mark.close || end == at) return std::nullopt;
  return std::string(text.substr(at, end - at));
}

}  // namespace

void CaptureFacts::add(std::string_view bytes) {
  if (build_ && model_) return;
  // The marks cut where the bytes before ended, then the rest.
  std::string seam = carry_ + std::string(bytes.substr(0, std::min(bytes.size(), kCarry)));
  search(seam);
  search(bytes);
  size_t keep = std::min(bytes.size(), kCarry);
  carry_.assign(bytes.substr(bytes.size() - keep));
}

void CaptureFacts::search(std::string_view text) {
  for (const Mark &mark : kMarks) {
    std::optional<std::string> &slot = mark.build ? build_ : model_;
    if (!slot) slot = value_after(text, mark);
  }
}

std::optional<std::string> CaptureFacts::device() const {
  if (model_ || !build_) return model_;
  // brand/product/device:release/...
  size_t first = build_->find('/');
  size_t second = first == std::string::npos ? first : build_->find('/', first + 1);
  size_t colon = second == std::string::npos ? second : build_->find(':', second + 1);
  if (colon == std::string::npos) return std::nullopt;
  return build_->substr(second + 1, colon - second - 1);
}

}  // namespace zu::tool::exporting
