// Help texts put together when the tool is compiled: a number in one is
// written from the constant it tells of, and a paragraph that several
// commands share is written once.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace zu::tool {

// A text put together when the tool is compiled, of at most kCapacity
// characters: adding past them stops the compilation. It holds no
// std::string, which not every compiler can build at compile time with
// every standard library (clang with libstdc++, for one).
class ComposedText {
 public:
  static constexpr size_t kCapacity = 8192;

  constexpr void add(std::string_view text) {
    for (char c : text) chars_[size_++] = c;
  }
  constexpr void add(const ComposedText &text) { add(text.view()); }
  // A number in decimal.
  constexpr void add(size_t number) {
    size_t divisor = 1;
    while (number / divisor >= 10) divisor *= 10;
    for (; divisor != 0; divisor /= 10) chars_[size_++] = static_cast<char>('0' + number / divisor % 10);
  }

  constexpr std::string_view view() const { return {chars_.data(), size_}; }

 private:
  std::array<char, kCapacity> chars_{};
  size_t size_ = 0;
};

// The parts one after the other: texts, composed texts and numbers.
template <class... Parts>
constexpr ComposedText compose(const Parts &...parts) {
  ComposedText text;
  (text.add(parts), ...);
  return text;
}

namespace help_text_detail {

// The characters of the text that make composes, kept for the run.
template <auto make>
inline constexpr auto kChars = [] {
  constexpr ComposedText text = make();
  std::array<char, text.view().size()> chars{};
  for (size_t i = 0; i < chars.size(); ++i) chars[i] = text.view()[i];
  return chars;
}();

}  // namespace help_text_detail

// The text that make (a function without arguments returning a
// ComposedText) composes, as a Command's help text.
template <auto make>
inline constexpr std::string_view kHelpText{help_text_detail::kChars<make>.data(),
                                            help_text_detail::kChars<make>.size()};

}  // namespace zu::tool
