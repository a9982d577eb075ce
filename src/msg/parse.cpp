// Protocol line to record: keyword lookup, then the layout table decides
// which scanner reads each field.
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "log/line_texts.h"
#include "log/own_log.h"
#include "msg/catalogue.h"
#include "msg/layout.h"
#include "msg/record.h"
#include "msg/same_word.h"
#include "msg/scan.h"
#include "util/refused.h"
#include "zu/msg.h"
#include "zu/util.h"

namespace zu::msg {
namespace {

constexpr auto kKeywordLengths = [] {
  std::array<uint8_t, kLastEntry + 1> lengths{};
  for (uint32_t entry = 0; entry <= kLastEntry; ++entry) {
    lengths[entry] = static_cast<uint8_t>(std::string_view(kKeywords[entry]).size());
  }
  return lengths;
}();

constexpr size_t kMaxKeyword = *std::max_element(kKeywordLengths.begin(), kKeywordLengths.end());

// Keywords are found by a hash of the line's word, computed while the word is
// scanned for its mark. The multiplier was chosen so that the 62 keywords fall
// into 62 different slots; slots_are_distinct() checks that.
constexpr uint32_t kHashMultiplier = 9;  // h * 9 is one address computation
constexpr size_t kSlotCount = 512;
constexpr uint8_t kNoEntry = 0xff;

constexpr uint32_t hash_step(uint32_t hash, char c) {
  return hash * kHashMultiplier + static_cast<unsigned char>(c);
}
constexpr size_t slot_of(uint32_t hash) { return hash % kSlotCount; }

constexpr size_t slot_of(std::string_view keyword) {
  uint32_t hash = 0;
  for (char c : keyword) hash = hash_step(hash, c);
  return slot_of(hash);
}

constexpr std::array<uint8_t, kSlotCount> make_slots() {
  std::array<uint8_t, kSlotCount> slots{};
  slots.fill(kNoEntry);
  for (uint32_t entry = 0; entry <= kLastEntry; ++entry) slots[slot_of(kKeywords[entry])] = static_cast<uint8_t>(entry);
  return slots;
}

constexpr std::array<uint8_t, kSlotCount> kSlots = make_slots();

constexpr bool slots_are_distinct() {
  for (uint32_t entry = 0; entry <= kLastEntry; ++entry) {
    if (kSlots[slot_of(kKeywords[entry])] != entry) return false;
  }
  return true;
}
static_assert(slots_are_distinct(), "two keywords share a slot: choose another multiplier");

constexpr size_t kMinKeyword = *std::min_element(kKeywordLengths.begin(), kKeywordLengths.end());
static_assert(kMinKeyword >= 4);

struct Match {
  uint32_t type;
  const char *params;
};

// A keyword matches when the line holds it exactly and the next character
// is the kind's mark. Keywords hold neither ":" nor "=", so at most one
// keyword can end where the line's first ":" or "=" stands: looking that word
// up gives the result of trying the entries one by one.
bool match_keyword(const char *line, Match *match) {
  bool indication = *line == '+';
  const char *word = line + (indication ? 1 : 0);
  size_t length = 0;
  uint32_t hash = 0;
  for (char c = word[0]; c != ':' && c != '=' && c != '\0'; c = word[length]) {
    if (++length > kMaxKeyword) return false;
    hash = hash_step(hash, c);
  }
  // An empty line, or one without ":" or "=", stops the scan at its NUL:
  // no mark, so it takes the no-keyword warning like any unknown word.
  char mark = word[length];
  if (mark == '\0' || (indication && mark != ':')) return false;
  uint32_t entry = kSlots[slot_of(hash)];
  uint32_t first = indication ? 0 : kFirstSharedEntry;
  uint32_t last = indication ? kLastIndication : kLastEntry;
  if (entry == kNoEntry || entry < first || entry > last || kKeywordLengths[entry] != length) return false;
  if (!same_word(word, kKeywords[entry], length)) return false;
  if (indication) {
    match->type = entry;
  } else {
    match->type = entry + (mark == ':' ? kResponseShift : kCommandShift);
  }
  match->params = word + length + 1;
  return true;
}

// Inlined into the field loop: a call per field costs as much as its scan.
[[gnu::always_inline]] inline char *scan_field(zu_msg *msg, const Field &f, char *cursor) {
  switch (f.kind) {
    case Kind::U32:
      return scan_u32(cursor, &field_at<uint32_t>(msg, f.offset));
    case Kind::I32:
      return scan_i32(cursor, &field_at<int32_t>(msg, f.offset));
    case Kind::U16:
      return scan_u16(cursor, &field_at<uint16_t>(msg, f.offset));
    case Kind::Flag:
      return scan_flag(cursor, &field_at<uint8_t>(msg, f.offset));
    case Kind::Text:
      return scan_text(cursor, &field_at<char *>(msg, f.offset));
    case Kind::Whole:
      field_at<char *>(msg, f.offset) = msg->params;
      return cursor;
    case Kind::List: {
      // Surplus entries of a count above 10 are left on the line for the next list.
      uint32_t count = std::min<uint32_t>(field_at<uint32_t>(msg, f.count_offset), ZU_MSG_LIST_MAX);
      char **slots = &field_at<char *>(msg, f.offset);
      for (uint32_t i = 0; i < count; ++i) cursor = scan_text(cursor, &slots[i]);
      return cursor;
    }
    case Kind::Pointer:  // no line carries one
      return cursor;
  }
  return cursor;
}

char *scan_fields(zu_msg *msg, std::span<const Field> fields, char *cursor) {
  for (const Field &f : fields) cursor = scan_field(msg, f, cursor);
  return cursor;
}

void decode(zu_msg *msg) {
  const Layout &layout = kLayouts[msg->type];
  if (layout.quirks & kNotParsed) return;
  char *cursor = scan_fields(msg, layout.main.fields, msg->params);
  if (layout.quirks & kVariant) {
    scan_fields(msg, chosen_tail(layout, msg).fields, cursor);
  }
}

}  // namespace
}  // namespace zu::msg

extern "C" ZU_API zu_msg *zu_msg_parse(const char *line) {
  if (line == nullptr) {
    ZU_OWN_LOG(0, ZU_LOG_WARN, zu::log::kSubtagMessage, 1, "(WARNING) %s: str is NULL!", "zu_msg_parse");
    return zu::refused<zu_msg *>(nullptr);
  }
  // The record is allocated before the keyword is looked up, the order the
  // daemons' logs know: without memory any line, known or not, gives
  // "malloc failed", never "no token matched". An unknown line costs one
  // malloc and free.
  zu_msg *msg = zu::msg::allocate_record(0);
  if (msg == nullptr) {
    ZU_OWN_LOG(0, ZU_LOG_WARN, zu::log::kSubtagMessage, 1, "(WARNING) %s: malloc failed!", "zu_msg_parse");
    return nullptr;
  }
  zu::msg::Match match;
  if (!zu::msg::match_keyword(line, &match)) {
    free(msg);
    // Not a protocol line: no keyword of the table, or not followed by its mark.
    errno = EBADMSG;
    ZU_OWN_LOG(0, ZU_LOG_WARN, zu::log::kSubtagMessage, 1, "(WARNING) %s: no token matched!", "zu_msg_parse");
    return nullptr;
  }
  msg->type = match.type;
  zu::msg::copy_prefix(msg);
  // Without memory for the copy every scanner gets NULL and the fields stay zero.
  msg->params = strdup(match.params);
  zu::msg::decode(msg);
  return msg;
}
