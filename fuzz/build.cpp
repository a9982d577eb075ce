// Records decoded from fuzz bytes (any type, any numbers, any list counts,
// NULL or real texts, a missing prefix) built into a buffer of any size and
// compared byte for byte with snprintf over the same formats, except where
// the builder refuses a text its line cannot carry; built whole, the line
// holds no CR or LF and parses back to the record's fields. Then printed
// masked on a release build.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "fuzz_support.h"
#include "msg/layout.h"
#include "msg/uncarried.h"
#include "round_trip.h"
#include "snprintf_builder.h"
#include "zu/msg.h"

namespace {

using zu::fuzz::check;
using zu::msg::Field;
using zu::msg::field_at;
using zu::msg::Kind;

// Hands out the fuzz bytes in order; zeros once they run out.
class Bytes {
 public:
  Bytes(const uint8_t *data, size_t size) : data_(data), size_(size) {}

  uint8_t byte() { return pos_ < size_ ? data_[pos_++] : 0; }

  template <typename T>
  T number() {
    T value = 0;
    for (size_t i = 0; i < sizeof value; ++i) value = static_cast<T>(value << 8 | byte());
    return value;
  }

  // NULL, or a text in its own allocation of exactly its size, freed by the caller.
  char *text() {
    uint8_t length = byte();
    if (length == 0) return nullptr;
    length = static_cast<uint8_t>(length - 1) % 64;
    char *out = static_cast<char *>(malloc(length + 1u));
    for (uint8_t i = 0; i < length; ++i) out[i] = static_cast<char>(byte());
    out[length] = '\0';
    return out;
  }

 private:
  const uint8_t *data_;
  size_t size_;
  size_t pos_ = 0;
};

class Record {
 public:
  Record(Bytes &bytes) : bytes_(bytes) {}
  ~Record() {
    for (char *text : texts_) free(text);
    zu_msg_free(&msg_);
  }

  zu_msg *decode() {
    uint8_t selector = bytes_.byte();
    uint32_t type = selector == 0xff ? bytes_.number<uint32_t>() : selector % 124u;
    msg_ = zu_msg_create(type);
    if (msg_ == nullptr || type >= zu::msg::kTypeCount) return msg_;
    const zu::msg::Layout &layout = zu::msg::kLayouts[type];
    fill(layout.main.fields);
    if (layout.quirks & zu::msg::kVariant) fill(zu::msg::chosen_tail(layout, msg_).fields);
    if (bytes_.byte() == 0xff) {
      free(msg_->prefix);
      msg_->prefix = nullptr;
    }
    return msg_;
  }

 private:
  char *at(uint16_t offset) { return reinterpret_cast<char *>(msg_) + offset; }

  template <typename T>
  void put(uint16_t offset, T value) {
    memcpy(at(offset), &value, sizeof value);
  }

  char *text() {
    char *text = bytes_.text();
    if (text) texts_.push_back(text);
    return text;
  }

  void fill(std::span<const Field> fields) {
    for (const Field &field : fields) {
      switch (field.kind) {
        case Kind::U32:
        case Kind::I32:
          put(field.offset, bytes_.number<uint32_t>());
          break;
        case Kind::U16:
          put(field.offset, bytes_.number<uint16_t>());
          break;
        case Kind::Flag:
          put(field.offset, bytes_.byte());
          break;
        case Kind::Text:
        case Kind::Whole:
          put(field.offset, text());
          break;
        case Kind::List:
          for (uint16_t i = 0; i < ZU_MSG_LIST_MAX; ++i) put(static_cast<uint16_t>(field.offset + i * sizeof(char *)), text());
          break;
        case Kind::Pointer:
          put(field.offset, reinterpret_cast<void *>(uintptr_t{bytes_.number<uint32_t>()}));
          break;
      }
    }
  }

  Bytes &bytes_;
  zu_msg *msg_ = nullptr;
  std::vector<char *> texts_;
};

// A record that snprintf would write but the builder refuses holds the text
// the rule names, with the character it names in it.
void check_refusal(const zu_msg *msg) {
  std::optional<zu::msg::Uncarried> bad = zu::msg::find_uncarried(msg);
  check(bad.has_value());
  const Field &f = *bad->field;
  const char *text = f.kind == Kind::List ? (&field_at<char *>(msg, f.offset))[bad->entry] : field_at<char *>(msg, f.offset);
  check(text != nullptr && strchr(text, bad->character) != nullptr);
  check(bad->character == '\r' || bad->character == '\n' || (bad->character == '"' && f.kind != Kind::Whole));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zu::fuzz::quiet_log();
  zu::fuzz::set_release_build(true);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Bytes bytes(data, size);
  unsigned buf_size = bytes.number<uint16_t>() % 1200u;
  Record record(bytes);
  const zu_msg *msg = record.decode();
  if (msg == nullptr) return 0;

  // Exactly buf_size bytes, so that a write past the end is caught.
  char *ours = static_cast<char *>(malloc(buf_size == 0 ? 1 : buf_size));
  char *theirs = static_cast<char *>(malloc(buf_size == 0 ? 1 : buf_size));
  memset(ours, 'x', buf_size);
  memset(theirs, 'x', buf_size);
  int result = zu_msg_build(msg, ours, buf_size);
  int reference = zu::bench::snprintf_build(msg, theirs, buf_size);
  if (result == 0 && reference == 1) {
    check_refusal(msg);
    for (unsigned i = 0; i < buf_size; ++i) check(ours[i] == 'x');
  } else {
    check(result == reference);
    check(memcmp(ours, theirs, buf_size) == 0);
  }
  free(ours);
  free(theirs);

  char line[4096];
  bool built = zu_msg_build(msg, line, sizeof line) == 1;
  if (built) {
    check(strpbrk(line, "\r\n") == nullptr);
    zu::fuzz::check_parses_back(msg, line);
  } else {
    line[0] = '\0';
  }
  check(zu_msg_sensitive_print(msg, line) == 1);
  return 0;
}
