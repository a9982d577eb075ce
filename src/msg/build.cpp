// Record to protocol line: the layout table decides how each field is written.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>

#include "msg/layout.h"
#include "msg/uncarried.h"
#include "util/refused.h"
#include "util/writer.h"
#include "zu/msg.h"

namespace zu::msg {
namespace {

// The fields that a line is written from, in order: main (without p1 when
// it is not on the line), then for a variant type the tail of the index.
constexpr std::array<std::span<const Field>, 2> written_fields(const Layout &layout, size_t tail) {
  std::span<const Field> main = layout.main.fields;
  if (layout.quirks & kP1NotOnWire) main = main.subspan(1);
  if (layout.quirks & kVariant) return {main, layout.tails[tail].fields};
  return {main, {}};
}

size_t tail_of(const Layout &layout, const zu_msg *msg) {
  return (layout.quirks & kVariant) ? chosen_tail_index(layout, msg) : 0;
}

// The text fields and lists of each line, in the order written, for each
// type and tail: checking a record walks these few instead of all fields.
struct TextFields {
  std::array<const Field *, 6> fields{};
  size_t count = 0;
};

constexpr auto kTextFields = [] {
  std::array<std::array<TextFields, 2>, kTypeCount> table{};
  for (uint32_t type = 0; type < kTypeCount; ++type) {
    for (size_t tail = 0; tail < 2; ++tail) {
      TextFields &texts = table[type][tail];
      for (std::span<const Field> fields : written_fields(kLayouts[type], tail)) {
        for (const Field &f : fields) {
          if (f.kind == Kind::Text || f.kind == Kind::Whole || f.kind == Kind::List) texts.fields[texts.count++] = &f;
        }
      }
    }
  }
  return table;
}();

// Calls visit(field, entry, text) for every text the line of msg carries
// with the tail of the index, in the order written; stops with false as
// soon as visit returns false.
template <class Visit>
bool for_each_text(const zu_msg *msg, size_t tail, Visit &&visit) {
  const TextFields &texts = kTextFields[msg->type][tail];
  for (size_t n = 0; n < texts.count; ++n) {
    const Field &f = *texts.fields[n];
    if (f.kind != Kind::List) {
      if (!visit(f, 0, field_at<char *>(msg, f.offset))) return false;
      continue;
    }
    uint32_t count = std::min<uint32_t>(field_at<uint32_t>(msg, f.count_offset), ZU_MSG_LIST_MAX);
    char *const *slots = &field_at<char *>(msg, f.offset);
    for (uint32_t i = 0; i < count; ++i) {
      if (!visit(f, i, slots[i])) return false;
    }
  }
  return true;
}

// Whether a character cannot stand in a text as its kind is written: CR or
// LF would end the line; a double quote would end a quoted text.
constexpr bool uncarried(char c, Kind kind) { return c == '\r' || c == '\n' || (c == '"' && kind != Kind::Whole); }

// The same test for many characters at once, in a text of known length:
// sixteen at a time in vector registers (SSE2, NEON), eight at a time in a
// word for a shorter text, the last block overlapping the one before.
// Checked a character at a time, the benchmark corpus took the builder a
// quarter longer than unchecked; in blocks, an eighth. For a whole text the
// quote pattern repeats CR, which is tested anyway.
using Bytes16 = char __attribute__((vector_size(16)));

inline bool holds_in_16(const char *sixteen, char quote) {
  Bytes16 bytes;
  memcpy(&bytes, sixteen, sizeof bytes);
  Bytes16 hits = (bytes == '\r') | (bytes == '\n') | (bytes == quote);
  uint64_t halves[2];
  memcpy(halves, &hits, sizeof halves);
  return (halves[0] | halves[1]) != 0;
}

constexpr uint64_t kOnes = 0x0101010101010101u;
constexpr uint64_t kHighs = 0x8080808080808080u;
constexpr uint64_t zero_bytes(uint64_t word) { return (word - kOnes) & ~word & kHighs; }

inline bool holds_in_8(const char *eight, char quote) {
  uint64_t word;
  memcpy(&word, eight, sizeof word);
  return (zero_bytes(word ^ (kOnes * '\r')) | zero_bytes(word ^ (kOnes * '\n')) |
          zero_bytes(word ^ (kOnes * static_cast<unsigned char>(quote)))) != 0;
}

// Whether the length characters of text hold one that its line cannot carry.
inline bool holds_uncarried(const char *text, size_t length, Kind kind) {
  char quote = kind == Kind::Whole ? '\r' : '"';
  if (length >= 16) {
    for (size_t i = 0; i + 16 < length; i += 16) {
      if (holds_in_16(text + i, quote)) return true;
    }
    return holds_in_16(text + length - 16, quote);
  }
  if (length >= 8) return holds_in_8(text, quote) || holds_in_8(text + length - 8, quote);
  return std::any_of(text, text + length, [kind](char c) { return uncarried(c, kind); });
}

// The most texts one line carries: the two lists and the fields beside them.
constexpr size_t kMaxTexts = [] {
  size_t most = 0;
  for (const auto &tails : kTextFields) {
    for (const TextFields &texts : tails) {
      size_t n = 0;
      for (size_t i = 0; i < texts.count; ++i) n += texts.fields[i]->kind == Kind::List ? ZU_MSG_LIST_MAX : 1;
      most = std::max(most, n);
    }
  }
  return most;
}();

// The length of each text of a line, in the order written, measured while
// the texts are checked so that writing them needs no second pass.
struct TextLengths {
  uint32_t length[kMaxTexts];
  size_t count = 0;
};

// Fills lengths; false when a text cannot be carried.
bool measure_texts(const zu_msg *msg, size_t tail, TextLengths *lengths) {
  return for_each_text(msg, tail, [lengths](const Field &f, uint32_t, const char *text) {
    size_t length = text != nullptr ? strlen(text) : 0;
    if (holds_uncarried(text, length, f.kind)) return false;
    lengths->length[lengths->count++] = static_cast<uint32_t>(length);
    return true;
  });
}

// A text of known length; NULL, of length 0, writes nothing.
void put_measured(Writer &out, const char *text, uint32_t length) {
  if (length != 0) out.put(text, length);
}

void write_quoted(Writer &out, const char *text, uint32_t length) {
  out.put('"');
  put_measured(out, text, length);
  out.put('"');
}

// Each line as the writer walks it: its fields flattened from the layout
// once, at compile time, each with the "," before it already decided (every
// field but the line's first; a list puts one before each entry instead).
// The steps of all lines lie in one pool; a line names its run of them and
// says whether it is a reply of "ok" alone.
struct Step {
  Kind kind;
  bool comma;
  uint16_t offset;
  uint16_t count_offset;
};

struct Steps {
  uint16_t first = 0;
  uint8_t count = 0;
  bool ok_reply = false;
};

// The lines with a tail of their own: both tails of a variant type, the one
// line of every other type.
constexpr size_t tails_of(const Layout &layout) { return (layout.quirks & kVariant) ? 2 : 1; }

constexpr size_t kStepCount = [] {
  size_t n = 0;
  for (const Layout &layout : kLayouts) {
    for (size_t tail = 0; tail < tails_of(layout); ++tail) {
      for (std::span<const Field> fields : written_fields(layout, tail)) n += fields.size();
    }
  }
  return n;
}();

static_assert(kStepCount <= UINT16_MAX, "a line's first step must fit Steps::first");

struct StepTable {
  std::array<Step, kStepCount> pool{};
  std::array<std::array<Steps, 2>, kTypeCount> lines{};
};

constexpr StepTable kSteps = [] {
  StepTable table;
  size_t next = 0;
  for (uint32_t type = 0; type < kTypeCount; ++type) {
    const Layout &layout = kLayouts[type];
    for (size_t tail = 0; tail < tails_of(layout); ++tail) {
      Steps &line = table.lines[type][tail];
      line.first = static_cast<uint16_t>(next);
      line.ok_reply = (layout.quirks & kOkReply) != 0;
      bool first = true;
      for (std::span<const Field> fields : written_fields(layout, tail)) {
        for (const Field &f : fields) {
          bool list = f.kind == Kind::List;
          table.pool[next++] = {f.kind, !first && !list, f.offset, f.count_offset};
          if (!list) first = false;
        }
      }
      line.count = static_cast<uint8_t>(next - line.first);
    }
  }
  return table;
}();

// Writes the line: the prefix, "ok" for a reply without fields, then each
// field. The count of a list is written as it stands; at most 10 entries
// follow it. Each text takes the next of lengths.
void write_line(char *buf, unsigned int size, const zu_msg *msg, const Steps &line, const uint32_t *length) {
  Writer out(buf, size);
  // A prefix is a few characters: measured by strlen and copied without a
  // call, it costs less than strnlen to the room left and memcpy.
  if (msg->prefix != nullptr) out.put(msg->prefix, strlen(msg->prefix));
  if (line.ok_reply) out.put("ok", 2);
  for (const Step &f : std::span(kSteps.pool.data() + line.first, line.count)) {
    if (f.comma) out.put(',');
    switch (f.kind) {
      case Kind::U32:
        out.put_number(field_at<uint32_t>(msg, f.offset));
        break;
      case Kind::I32:
        out.put_number(field_at<int32_t>(msg, f.offset));
        break;
      case Kind::U16:
        out.put_number(unsigned{field_at<uint16_t>(msg, f.offset)});
        break;
      case Kind::Flag:
        out.put_number(unsigned{field_at<uint8_t>(msg, f.offset)});
        break;
      case Kind::Text:
        write_quoted(out, field_at<char *>(msg, f.offset), *length++);
        break;
      case Kind::Whole:
        put_measured(out, field_at<char *>(msg, f.offset), *length++);
        break;
      case Kind::List: {
        uint32_t count = std::min<uint32_t>(field_at<uint32_t>(msg, f.count_offset), ZU_MSG_LIST_MAX);
        char *const *slots = &field_at<char *>(msg, f.offset);
        for (uint32_t i = 0; i < count; ++i) {
          out.put(',');
          write_quoted(out, slots[i], *length++);
        }
        break;
      }
      case Kind::Pointer:  // no line carries one
        break;
    }
  }
  out.finish();
}

}  // namespace

std::optional<Uncarried> find_uncarried(const zu_msg *msg) {
  std::optional<Uncarried> found;
  for_each_text(msg, tail_of(kLayouts[msg->type], msg), [&found](const Field &f, uint32_t entry, const char *text) {
    const char *bad = text;
    while (bad != nullptr && *bad != '\0' && !uncarried(*bad, f.kind)) ++bad;
    if (bad == nullptr || *bad == '\0') return true;
    found = Uncarried{&f, entry, *bad};
    return false;
  });
  return found;
}

}  // namespace zu::msg

extern "C" ZU_API int zu_msg_build(const zu_msg *msg, char *buf, unsigned int size) {
  using namespace zu::msg;
  if (msg == nullptr || buf == nullptr) return zu::refused(0);
  const Layout *found = layout_of(msg->type);
  if (found == nullptr || (found->quirks & (kRefused | kNoLine))) return zu::refused(0);
  const Layout &layout = *found;
  // Every text is checked before anything is written, whatever the size: a
  // refused record leaves buf as it was.
  size_t tail = tail_of(layout, msg);
  TextLengths lengths;
  if (!measure_texts(msg, tail, &lengths)) return zu::refused(0);
  if (size == 0) return 1;
  write_line(buf, size, msg, kSteps.lines[msg->type][tail], lengths.length);
  return 1;
}
