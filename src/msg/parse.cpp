// Protocol line to record: keyword lookup, then the layout table decides
// which scanner reads each field.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "msg/catalogue.h"
#include "msg/layout.h"
#include "msg/scan.h"
#include "zu/log.h"
#include "zu/msg.h"
#include "zu/util.h"

namespace zu::msg {
namespace {

constexpr size_t kMaxKeyword = 18;  // "ipsecikedecryptadd"

// Keyword entries grouped by length, each group in entry order, so a lookup
// compares only the keywords as long as the line's word.
struct KeywordIndex {
  std::array<uint8_t, kLastEntry + 1> entries{};
  std::array<uint8_t, kMaxKeyword + 2> start{};  // group of length n: start[n] to start[n + 1]
};

constexpr KeywordIndex make_keyword_index() {
  KeywordIndex index;
  size_t next = 0;
  for (size_t length = 0; length <= kMaxKeyword; ++length) {
    index.start[length] = static_cast<uint8_t>(next);
    for (uint32_t entry = 0; entry <= kLastEntry; ++entry) {
      if (std::string_view(kKeywords[entry]).size() == length) index.entries[next++] = static_cast<uint8_t>(entry);
    }
  }
  index.start[kMaxKeyword + 1] = static_cast<uint8_t>(next);
  return index;
}

constexpr KeywordIndex kKeywordIndex = make_keyword_index();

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
  while (word[length] != ':' && word[length] != '=' && word[length] != '\0') {
    if (++length > kMaxKeyword) return false;
  }
  char mark = word[length];
  if (mark == '\0' || (indication && mark != ':')) return false;
  uint32_t first = indication ? 0 : kFirstSharedEntry;
  uint32_t last = indication ? kLastIndication : kLastEntry;
  for (size_t i = kKeywordIndex.start[length]; i < kKeywordIndex.start[length + 1]; ++i) {
    uint32_t entry = kKeywordIndex.entries[i];
    if (entry < first || entry > last || memcmp(word, kKeywords[entry], length) != 0) continue;
    if (indication) {
      match->type = entry;
    } else {
      match->type = entry + (mark == ':' ? kResponseEntryOffset : kCommandEntryOffset);
    }
    match->params = word + length + 1;
    return true;
  }
  return false;
}

char *scan_field(zu_msg *msg, const Field &f, char *cursor) {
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
    uint32_t selector = field_at<uint32_t>(msg, layout.main.fields.back().offset);
    scan_fields(msg, layout.tails[selector != 0].fields, cursor);
  }
}

}  // namespace
}  // namespace zu::msg

extern "C" ZU_API zu_msg *zu_msg_parse(const char *line) {
  if (line == nullptr) {
    ZU_LOG(0, ZU_LOG_WARN, "[MSG]", 1, "(WARNING) %s: str is NULL!", "zu_msg_parse");
    return nullptr;
  }
  zu_msg *msg = zu::msg::allocate_record(0);
  if (msg == nullptr) {
    ZU_LOG(0, ZU_LOG_WARN, "[MSG]", 1, "(WARNING) %s: malloc failed!", "zu_msg_parse");
    return nullptr;
  }
  zu::msg::Match match;
  if (!zu::msg::match_keyword(line, &match)) {
    free(msg);
    ZU_LOG(0, ZU_LOG_WARN, "[MSG]", 1, "(WARNING) %s: no token matched!", "zu_msg_parse");
    return nullptr;
  }
  msg->type = match.type;
  zu::msg::apply_prefix_rule(msg);
  // Without memory for the copy every scanner gets NULL and the fields stay zero.
  msg->params = strdup(match.params);
  zu::msg::decode(msg);
  return msg;
}
