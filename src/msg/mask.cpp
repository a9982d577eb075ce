// Masked printing of protocol lines on release builds. The format and the
// argument list of each type's masked line are derived at compile time from
// the layout table, so every log call gets a fixed format and arguments of
// exactly the types it names; the whole-line form is the fallback.
#include <array>
#include <cstddef>
#include <cstring>
#include <span>
#include <utility>

#include "log/line_texts.h"
#include "log/own_log.h"
#include "msg/layout.h"
#include "util/build_type.h"
#include "util/refused.h"
#include "zu/msg.h"
#include "zu/util.h"

namespace zu::msg {
namespace {

constexpr const char kName[] = ZU_TEXT_MASKED_PRINT_NAME;

template <uint32_t Type, int Tail>
constexpr MaskedForm kMaskedLine = masked_form(kLayouts[Type], Tail);

// "%s: [%s" then "%u" for a number or "\"%s\"" for a text, joined by ",",
// then kMaskedText for a hidden tail (after its "," when a field came
// before), then "](%d)".
template <uint32_t Type, int Tail>
constexpr auto make_format() {
  constexpr MaskedForm line = kMaskedLine<Type, Tail>;
  std::array<char, 128> format{};
  size_t n = 0;
  auto put = [&format, &n](const char *text) {
    while (*text != '\0') format[n++] = *text++;
  };
  put("%s" ZU_TEXT_MASKED_PRINT_OPEN "%s");
  for (size_t i = 0; i < line.count; ++i) {
    if (i > 0) put(",");
    put(line.fields[i].mask == Mask::Number ? "%u" : "\"%s\"");
  }
  if (line.hidden_tail) {
    if (line.count > 0) put(",");
    put(kMaskedText);
  }
  put(ZU_TEXT_COUNT);
  return format;
}

const char *text_as_masked(const char *text, Mask mask) {
  switch (mask) {
    case Mask::Hidden:
      return text != nullptr && *text != '\0' ? kMaskedText : "";
    case Mask::HiddenStored:
      return text != nullptr ? kMaskedText : "";
    default:
      return text != nullptr ? text : "";
  }
}

// The argument of the I-th shown field: an unsigned number or a text.
template <uint32_t Type, int Tail, size_t I>
auto argument(const zu_msg *msg) {
  constexpr Field field = kMaskedLine<Type, Tail>.fields[I];
  if constexpr (field.mask != Mask::Number) {
    return text_as_masked(field_at<char *>(msg, field.offset), field.mask);
  } else if constexpr (field.kind == Kind::U16) {
    return static_cast<unsigned>(field_at<uint16_t>(msg, field.offset));
  } else if constexpr (field.kind == Kind::Flag) {
    return static_cast<unsigned>(field_at<uint8_t>(msg, field.offset));
  } else {
    return static_cast<unsigned>(field_at<uint32_t>(msg, field.offset));
  }
}

void print_whole(const char *line, int length) {
  ZU_OWN_LOG(1, ZU_LOG_INFO, log::kSubtagMasked, 1, ZU_FORMAT_MASKED_PRINT, kName, line, length);
}

// The formats are built above from the table, not written as literals; the
// tests compare the format of every masked row with its written form.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <uint32_t Type, int Tail>
void print_masked(const zu_msg *msg, int length) {
  static constexpr auto kFormat = make_format<Type, Tail>();
  const char *prefix = msg->prefix != nullptr ? msg->prefix : "";
  [&]<size_t... I>(std::index_sequence<I...>) {
    ZU_OWN_LOG(1, ZU_LOG_INFO, log::kSubtagMasked, 1, kFormat.data(), kName, prefix, argument<Type, Tail, I>(msg)...,
               length);
  }(std::make_index_sequence<kMaskedLine<Type, Tail>.count>{});
}
#pragma GCC diagnostic pop

template <uint32_t Type, int Tail>
void print_tail(const zu_msg *msg, const char *line, int length) {
  if constexpr (kMaskedLine<Type, Tail>.masked) {
    print_masked<Type, Tail>(msg, length);
  } else {
    print_whole(line, length);
  }
}

template <uint32_t Type>
void print_type(const zu_msg *msg, const char *line) {
  constexpr const Layout &layout = kLayouts[Type];
  const int length = static_cast<int>(strlen(line));
  if constexpr (!layout.main.masked) {
    print_whole(line, length);
  } else if constexpr ((layout.quirks & kVariant) != 0) {
    if (chosen_tail_index(layout, msg) == 0) {
      print_tail<Type, 0>(msg, line, length);
    } else {
      print_tail<Type, 1>(msg, line, length);
    }
  } else {
    print_masked<Type, kNoTail>(msg, length);
  }
}

using Printer = void (*)(const zu_msg *, const char *);

template <size_t... Types>
constexpr std::array<Printer, kTypeCount> make_printers(std::index_sequence<Types...>) {
  return {&print_type<Types>...};
}

constexpr std::array<Printer, kTypeCount> kPrinters = make_printers(std::make_index_sequence<kTypeCount>{});

}  // namespace
}  // namespace zu::msg

extern "C" {

ZU_API int zu_msg_sensitive_print(const zu_msg *msg, const char *line) {
  if (msg == nullptr || line == nullptr) return zu::refused(0);
  if (!zu::is_release_build()) return 0;
  if (msg->type < zu::msg::kTypeCount) {
    zu::msg::kPrinters[msg->type](msg, line);
  } else {
    zu::msg::print_whole(line, static_cast<int>(strlen(line)));
  }
  return 1;
}

}  // extern "C"
