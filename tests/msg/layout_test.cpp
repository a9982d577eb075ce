// The layout table against the written wire and masked formats: every type
// gets a record filled through the table, whose built line and masked log
// line must equal the literal format applied to the same values. Internal
// types are listed with their fields and are never built.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "msg/layout.h"
#include "msg_header.h"
#include "support/log_capture.h"
#include "support/properties.h"
#include "zu/msg.h"

namespace {

using zu::msg::Field;
using zu::msg::field_at;
using zu::msg::Kind;
using zu::msg::kLayouts;

// Picks the row of a type whose later fields depend on p4. kP4Zero stands for tails[0] of its
// layout and kP4Nonzero for tails[1]; types without tails use kNone.
enum Variant { kNone, kP4Zero, kP4Nonzero };

// One expectation shared by every type from first to last, both included. The rows together have
// to name each type once per variant, since the table test rejects a repeated pair and counts the
// pairs at the end.
struct Row {
  uint32_t first, last;
  Variant variant;
  const char *kinds;   // field kinds in record order: u32 i32 u16 flag text whole count list pointer,
                       // each as name:kind where the name is not p1, p2, ...
  const char *build;   // builder format; nullptr when nothing is written
  // Independent of build: types 18 to 31 have no builder format and still return 1, while 63 and
  // 116 to 121 return 0. In both cases the buffer must stay as it was.
  int result;          // of zu_msg_build
  // Concerns the built line only. The masked form of the same record still prints p1, so its masks
  // string keeps a letter for it.
  bool p1_off_wire;    // the format starts at p2
  // Needs one letter per field, also behind the first T, because the length is compared with the
  // field count. Letters after the first T have no further effect, as a single *** in the masked
  // format covers everything from there on.
  const char *masks;   // per field: N number, S shown, H hidden, X hidden when stored, T tail
  const char *masked;  // masked format; nullptr with masks for the whole-line form
};

// Arguments are the function name, the line given by the caller and that line's length. It applies
// to every row whose masks is nullptr.
constexpr const char *kWhole = "%s: [%s](%d)";

// clang-format off
const Row kRows[] = {
  {0, 0, kNone, "u32 text u32 u32 u32", "%s%u,\"%s\",%u,%u,%u", 1, false, nullptr, nullptr},
  {1, 1, kNone, "u32 text u32 u32", "%s%u,\"%s\",%u,%u", 1, false, nullptr, nullptr},
  {2, 3, kNone, "u32 text u32 count count list list", "%s%u,\"%s\",%u,%u,%u", 1, false,
   "NSNNNTT", "%s: [%s%u,\"%s\",%u,%u,%u,***](%d)"},
  {4, 4, kNone, "u32 text u32 u32", "%s%u,\"%s\",%u,%u", 1, false, nullptr, nullptr},
  {5, 5, kNone, "u32 u32 u32 text u16 text u16", "%s%u,%u,%u,\"%s\",%u,\"%s\",%u", 1, false,
   "NNNHNHN", "%s: [%s%u,%u,%u,\"%s\",%u,\"%s\",%u](%d)"},
  {6, 6, kNone, "u32 text u32", "%s%u,\"%s\",%u", 1, false, nullptr, nullptr},
  {7, 10, kNone, "whole", "%s%s", 1, false, "T", "%s: [%s***](%d)"},
  {11, 12, kP4Nonzero, "u32 text u32 u32 u32 i32", "%s%u,\"%s\",%u,%u,%u,%d", 1, false, nullptr, nullptr},
  {11, 12, kP4Zero, "u32 text u32 u32 text text text u32 u32",
   "%s%u,\"%s\",%u,%u,\"%s\",\"%s\",\"%s\",%u,%u", 1, false,
   "NSNNHHHNN", "%s: [%s%u,\"%s\",%u,%u,\"%s\",\"%s\",\"%s\",%u,%u](%d)"},
  {13, 13, kNone, "u32 text u32 u32", "%s%u,\"%s\",%u,%u", 1, false, nullptr, nullptr},
  {14, 14, kNone, "u32 text u32 text u32 u32 u32 u32", "%s%u,\"%s\",%u,\"%s\",%u,%u,%u,%u", 1, false,
   nullptr, nullptr},
  {15, 15, kNone, "u32 text u32 text u32 u32 u32 u32 text text",
   "%s%u,\"%s\",%u,\"%s\",%u,%u,%u,%u,\"%s\",\"%s\"", 1, false,
   "NSNSNNNNHH", "%s: [%s%u,\"%s\",%u,\"%s\",%u,%u,%u,%u,\"%s\",\"%s\"](%d)"},
  {16, 16, kNone, "u32 text u32 u32", "%s%u,\"%s\",%u,%u", 1, false, nullptr, nullptr},
  {17, 17, kNone, "u32 u32", "%s%u,%u", 1, false, nullptr, nullptr},
  {18, 18, kNone, "text text text", "%s\"%s\",\"%s\",\"%s\"", 1, false, "TTT", "%s: [%s***](%d)"},
  {19, 19, kNone, "u32 u32 u32 u32 text text u32", "%s%u,%u,%u,%u,\"%s\",\"%s\",%u", 1, false, "NNTTTTT", "%s: [%s%u,%u,***](%d)"},
  {20, 20, kNone, "u32 u32 u32 u32", "%s%u,%u,%u,%u", 1, false, nullptr, nullptr},
  {21, 23, kNone, "u32 u32 count count list list", "%s%u,%u,%u,%u", 1, false, "NNTTTT", "%s: [%s%u,%u,***](%d)"},
  {24, 24, kNone, "u32 u32 u32", "%s%u,%u,%u", 1, false, nullptr, nullptr},
  {25, 25, kNone, "u32 u32 u32 u32 text u16 text u16", "%s%u,%u,%u,%u,\"%s\",%u,\"%s\",%u", 1, false, "NNTTTTTT", "%s: [%s%u,%u,***](%d)"},
  {26, 27, kNone, "u32 u32 u32", "%s%u,%u,%u", 1, false, nullptr, nullptr},
  {28, 31, kNone, "whole", "%s%s", 1, false, "T", "%s: [%s***](%d)"},
  {32, 32, kNone, "u32 text", "%s%u,\"%s\"", 1, false, nullptr, nullptr},
  {33, 33, kNone, "u32 text text", "%s%u,\"%s\",\"%s\"", 1, false, "NSH", "%s: [%s%u,\"%s\",\"%s\"](%d)"},
  {34, 34, kNone, "u32 text text", "%s%u,\"%s\",\"%s\"", 1, false, "NHH", "%s: [%s%u,\"%s\",\"%s\"](%d)"},
  {35, 40, kNone, "u32 text", "%s%u,\"%s\"", 1, false, "NH", "%s: [%s%u,\"%s\"](%d)"},
  {41, 41, kNone, "u32 text text text text u32", "%s%u,\"%s\",\"%s\",\"%s\",\"%s\",%u", 1, false,
   "NHHHHN", "%s: [%s%u,\"%s\",\"%s\",\"%s\",\"%s\",%u](%d)"},
  {42, 42, kNone, "u32 text", "%s%u,\"%s\"", 1, false, nullptr, nullptr},
  {43, 43, kNone, "u32 text", "%s%u,\"%s\"", 1, false, "NH", "%s: [%s%u,\"%s\"](%d)"},
  {44, 44, kNone, "u32 text", "%s%u,\"%s\"", 1, false, nullptr, nullptr},
  {45, 46, kNone, "u32 text", "%s%u,\"%s\"", 1, false, "NH", "%s: [%s%u,\"%s\"](%d)"},
  {47, 47, kNone, "u32 text text text text text", "%s%u,\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"", 1, false,
   "NSHHHS", "%s: [%s%u,\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"](%d)"},
  {48, 48, kNone, "u32 u32 text u16 text u16 u32", "%s%u,%u,\"%s\",%u,\"%s\",%u,%u", 1, false,
   "NNHNHNN", "%s: [%s%u,%u,\"%s\",%u,\"%s\",%u,%u](%d)"},
  {49, 49, kNone, "u32 flag u32", "%s%u,%u,%u", 1, false, nullptr, nullptr},
  {50, 50, kNone, "u32 u32 text text", "%s%u,%u,\"%s\",\"%s\"", 1, false,
   "NNHH", "%s: [%s%u,%u,\"%s\",\"%s\"](%d)"},
  {51, 51, kNone, "u32 u32", "%s%u,%u", 1, false, nullptr, nullptr},
  {52, 53, kNone, "u32 text", "%s%u,\"%s\"", 1, false, "NH", "%s: [%s%u,\"%s\"](%d)"},
  {54, 57, kNone, "u32 u32 text", "%s%u,%u,\"%s\"", 1, false, "NNH", "%s: [%s%u,%u,\"%s\"](%d)"},
  {58, 58, kNone, "u32 flag text text flag", "%s%u,%u,\"%s\",\"%s\",%u", 1, false,
   "NNHXN", "%s: [%s%u,%u,\"%s\",\"%s\",%u](%d)"},
  {59, 59, kNone, "u32 u32", "%s%u,%u", 1, false, nullptr, nullptr},
  {60, 60, kNone, "u32 text u32", "%s%u,\"%s\",%u", 1, false, nullptr, nullptr},
  {61, 61, kNone, "u32 text u32 u32", "%s%u,\"%s\",%u,%u", 1, false, nullptr, nullptr},
  {62, 62, kNone, "u32", "%s%u", 1, false, nullptr, nullptr},
  {63, 63, kNone, "u32 flag flag flag flag flag flag", nullptr, 0, false, nullptr, nullptr},
  {64, 64, kNone, "", "%s", 1, false, nullptr, nullptr},
  {65, 67, kNone, "u32 text u32 u32", "%s%u,\"%s\",%u,%u", 1, false, nullptr, nullptr},
  {68, 68, kNone, "u32 u32 u32", "%s%u,%u,%u", 1, false, nullptr, nullptr},
  {69, 69, kNone, "u32 u32 u32 text", "%s%u,%u,\"%s\"", 1, true, "NTTT", "%s: [%s%u,***](%d)"},
  {70, 82, kNone, "", "%sok", 1, false, nullptr, nullptr},
  {83, 83, kNone, "u32 text text", "%s%u,\"%s\",\"%s\"", 1, false, "NSH", "%s: [%s%u,\"%s\",\"%s\"](%d)"},
  {84, 84, kNone, "u32 text i32", "%s%u,\"%s\",%d", 1, false, nullptr, nullptr},
  {85, 85, kNone, "u32 u32 u32 text", "%s%u,%u,%u,\"%s\"", 1, false, "NNNH", "%s: [%s%u,%u,%u,\"%s\"](%d)"},
  {86, 98, kNone, "u32 u32", "%s%u,%u", 1, false, nullptr, nullptr},
  {99, 99, kNone, "u32 u32 u32", "%s%u,%u,%u", 1, false, nullptr, nullptr},
  {100, 101, kNone, "u32 u32", "%s%u,%u", 1, false, nullptr, nullptr},
  {102, 102, kNone, "u32 u32 u32", "%s%u,%u,%u", 1, false, nullptr, nullptr},
  {103, 109, kNone, "u32 u32", "%s%u,%u", 1, false, nullptr, nullptr},
  {110, 110, kNone, "u32 u32 count count list list", "%s%u,%u,%u,%u", 1, false,
   "NNNNTT", "%s: [%s%u,%u,%u,%u,***](%d)"},
  {111, 111, kNone, "u32 text u32 i32", "%s%u,\"%s\",%u,%d", 1, false, nullptr, nullptr},
  {112, 112, kNone, "u32 text u32 u32", "%s%u,\"%s\",%u,%u", 1, false, nullptr, nullptr},
  {113, 113, kNone, "u32 u32", "%s%u,%u", 1, false, nullptr, nullptr},
  {114, 115, kNone, "", "%s", 1, false, nullptr, nullptr},
  {116, 116, kNone, "u32 apn:text u32 u32 u32 u32", nullptr, 0, false, nullptr, nullptr},
  {117, 117, kNone, "u32 pointer u32", nullptr, 0, false, nullptr, nullptr},
  {118, 118, kNone, "u32 pointer", nullptr, 0, false, nullptr, nullptr},
  {119, 119, kNone, "u32 apn:text u32", nullptr, 0, false, nullptr, nullptr},
  {120, 120, kNone, "u32", nullptr, 0, false, nullptr, nullptr},
  {121, 121, kNone, "u32 text:text", nullptr, 0, false, nullptr, nullptr},
};
// clang-format on

// One value for a conversion of a format: 'u', 'd' or 's'.
struct Arg {
  // number_arg uses '?' for a field that is no number. No format has such a conversion, so the
  // value ends in a reported mismatch and not in a wrong line.
  char conversion;
  std::string text;
};

// Applies a format of plain %u, %d and %s conversions; each conversion must
// meet an argument of the same conversion.
std::string format_with(const char *format, const std::vector<Arg> &args) {
  // Copies plain characters and replaces each conversion by the next argument. For example
  // %s%u,"%s" with the arguments zusimimsi=, 1 and abc gives zusimimsi=1,"abc".
  std::string out;
  size_t next = 0;
  for (const char *p = format; *p != '\0'; ++p) {
    if (*p != '%') {
      out += *p;
      continue;
    }
    // Steps from the percent sign to its letter; the loop's own increment then moves past the
    // letter.
    char conversion = *++p;
    // Checks for a left-over argument before looking at its conversion, so a format with too many
    // conversions cannot read past the vector. The partial line is returned, which makes the
    // caller's comparison fail as well.
    if (next >= args.size() || args[next].conversion != conversion) {
      ADD_FAILURE() << "conversion %" << conversion << " number " << next << " meets a different field";
      return out;
    }
    out += args[next++].text;
  }
  // An argument left over is a field that the written format does not print.
  EXPECT_EQ(next, args.size()) << "format has fewer conversions than fields";
  return out;
}

// An empty string gives an empty vector, which is how rows such as 64 or 70 to 82 say that their
// types have no fields.
std::vector<std::string> split(const char *words) {
  std::vector<std::string> out;
  std::istringstream in(words);
  for (std::string word; in >> word;) out.push_back(word);
  return out;
}

// Joins the fields common to the type with those of the chosen tail, in record order. Types 11 and
// 12 have four common fields ending in p4; p4 zero adds five more for nine in all, p4 nonzero adds
// two for six.
std::vector<Field> fields_of(uint32_t type, Variant variant) {
  const auto &layout = kLayouts[type];
  std::vector<Field> out(layout.main.fields.begin(), layout.main.fields.end());
  if (variant != kNone) {
    const auto &tail = layout.tails[variant == kP4Zero ? 0 : 1].fields;
    out.insert(out.end(), tail.begin(), tail.end());
  }
  return out;
}

// There is no word for a count, because the table stores it as an ordinary U32;
// expect_kinds_and_names tells the two apart by the row.
const char *kind_word(Kind kind) {
  switch (kind) {
    case Kind::U32: return "u32";
    case Kind::I32: return "i32";
    case Kind::U16: return "u16";
    case Kind::Flag: return "flag";
    case Kind::Text: return "text";
    case Kind::Whole: return "whole";
    case Kind::List: return "list";
    case Kind::Pointer: return "pointer";
  }
  // Reached only by a value outside the cases above. No row uses this word, so such a field fails
  // the comparison of kinds.
  return "?";
}

// Kind and name of every field as the row lists them: p1, p2, ... for
// single fields unless the row names them, list1_count/list2_count,
// list1/list2, text.
void expect_kinds_and_names(const std::vector<Field> &fields, const Row &row) {
  std::vector<std::string> kinds = split(row.kinds);
  // Must stop here on a difference, since the loop indexes both vectors together. The assertion
  // leaves only this helper; the calling test goes on with the same type.
  ASSERT_EQ(fields.size(), kinds.size());
  // Three separate counters, so counts and lists do not use up p numbers. The row "u32 text u32
  // count count list list" expects p1, p2, p3, list1_count, list2_count, list1, list2.
  int position = 0, counts = 0, lists = 0;
  for (size_t i = 0; i < fields.size(); ++i) {
    std::string name;
    std::string kind = kind_word(fields[i].kind);
    // A word with a colon carries its own name, and only the kind is kept for the comparison
    // below. The position still advances: "u32 apn:text u32" expects p1, apn, p3.
    if (size_t colon = kinds[i].find(':'); colon != std::string::npos) {
      name = kinds[i].substr(0, colon);
      kinds[i].erase(0, colon + 1);
      ++position;
    } else if (kinds[i] == "count") {
      // Only a U32 field may pass as a count. Any other kind keeps its real word, so the
      // comparison below fails and shows what the table holds.
      kind = fields[i].kind == Kind::U32 ? "count" : kind;
      name = "list" + std::to_string(++counts) + "_count";
    } else if (kinds[i] == "list") {
      name = "list" + std::to_string(++lists);
    } else if (kinds[i] == "whole") {
      name = "text";
    } else {
      name = "p" + std::to_string(++position);
    }
    EXPECT_EQ(kind, kinds[i]) << "field " << i;
    EXPECT_EQ(fields[i].name, name) << "field " << i;
  }
}

// A record whose fields all hold different values, texts from the test.
class FilledRecord {
 public:
  // position counts every field, counts and lists included, so a value tells which field it came
  // from: the second field, if it is a text, holds t2. Fields swapped in the table or in the
  // builder therefore change the line.
  FilledRecord(uint32_t type, const std::vector<Field> &fields, Variant variant, bool empty_texts)
      : msg_(zu_msg_create(type)) {
    // The record keeps raw pointers into these strings, and short strings hold their characters
    // inside the string object itself. Growing the vector would move them and leave the pointers
    // dangling, so the reserve has to cover every call of text() for one record.
    texts_.reserve(64);
    uint32_t position = 0;
    for (const Field &f : fields) {
      ++position;
      switch (f.kind) {
        // Lies above the largest signed 32-bit number, so printing the field as signed would give
        // a negative value. The first field gets 4000000001.
        case Kind::U32: field_at<uint32_t>(msg_, f.offset) = 4000000000u + position; break;
        case Kind::I32: field_at<int32_t>(msg_, f.offset) = -100 - static_cast<int32_t>(position); break;
        // Above 32767, so a 16-bit field read as signed would show up as a negative number.
        case Kind::U16: field_at<uint16_t>(msg_, f.offset) = static_cast<uint16_t>(60000 + position); break;
        case Kind::Flag: field_at<uint8_t>(msg_, f.offset) = 1; break;
        case Kind::Text: field_at<char *>(msg_, f.offset) = text(empty_texts ? "" : "t" + std::to_string(position)); break;
        // Commas, both kinds of quotes and a space have to come through unchanged, because a whole
        // text is written as it is and without quotes around it.
        case Kind::Whole: field_at<char *>(msg_, f.offset) = text(empty_texts ? "" : "w1,'w2' ,\"w3\""); break;
        // Any address other than null will do. The rows with a pointer field have neither a
        // builder nor a masked format, so this test computes no text from it.
        case Kind::Pointer: field_at<void *>(msg_, f.offset) = &texts_; break;
        case Kind::List: {
          // Two entries in the first list, a count above the room in the second.
          uint32_t count = f.name == std::string("list1") ? 2 : 12;
          // Overwrites the value that the U32 case gave the count field. This relies on the counts
          // standing before the lists in the record order, as they do in every row with lists.
          field_at<uint32_t>(msg_, f.count_offset) = count;
          char **slots = &field_at<char *>(msg_, f.offset);
          // Every slot is filled whatever the count says, so an entry printed beyond the count
          // would be visible: list1 has count 2 and may show only list1e0 and list1e1. List
          // entries keep their text even when empty_texts is set.
          for (int i = 0; i < ZU_MSG_LIST_MAX; ++i) slots[i] = text(std::string(f.name) + "e" + std::to_string(i));
          break;
        }
      }
    }
    if (variant != kNone) {
      // p4 is the last common field and got a large number in the loop above. It has to be set
      // after the loop to agree with the tail whose fields were filled: 0 for the first, 7 as an
      // example of any other value.
      field_at<uint32_t>(msg_, kLayouts[type].main.fields.back().offset) = variant == kP4Zero ? 0 : 7;
    }
  }
  // The members are destroyed after this body, so the strings the record points to still exist
  // while it is freed.
  ~FilledRecord() { zu_msg_free(&msg_); }
  zu_msg *get() const { return msg_; }

 private:
  // Keeps the string for the lifetime of the record and returns a writable pointer to its
  // characters, which stays valid as long as texts_ does not reallocate.
  char *text(std::string value) {
    texts_.push_back(std::move(value));
    return texts_.back().data();
  }
  zu_msg *msg_;
  std::vector<std::string> texts_;
};

// Reads the field with the width and sign of its kind. Only I32 answers to %d; the 16-bit number
// and the flag are widened and answer to %u, so a format with the wrong sign is reported by
// format_with.
Arg number_arg(const zu_msg *msg, const Field &f) {
  switch (f.kind) {
    case Kind::U32: return {'u', std::to_string(field_at<uint32_t>(msg, f.offset))};
    case Kind::I32: return {'d', std::to_string(field_at<int32_t>(msg, f.offset))};
    case Kind::U16: return {'u', std::to_string(field_at<uint16_t>(msg, f.offset))};
    case Kind::Flag: return {'u', std::to_string(field_at<uint8_t>(msg, f.offset))};
    default: return {'?', ""};
  }
}

std::string expected_line(const Row &row, const zu_msg *msg, const std::vector<Field> &fields) {
  // The prefix comes first because every builder format starts with %s for it, also those of types
  // without fields.
  std::vector<Arg> args = {{'s', msg->prefix}};
  std::string entries;
  // Leaves out p1 for the type whose wire form starts at p2, so the first %u meets p2.
  for (size_t i = row.p1_off_wire ? 1 : 0; i < fields.size(); ++i) {
    const Field &f = fields[i];
    if (f.kind == Kind::Text || f.kind == Kind::Whole) {
      args.push_back({'s', field_at<char *>(msg, f.offset)});
    } else if (f.kind == Kind::List) {
      // Limits only the entries. The count itself is a field of its own and is printed as stored:
      // with 12 in the second list the line says 12 but carries ZU_MSG_LIST_MAX entries.
      uint32_t count = std::min<uint32_t>(field_at<uint32_t>(msg, f.count_offset), ZU_MSG_LIST_MAX);
      for (uint32_t e = 0; e < count; ++e) entries += ",\"" + std::string((&field_at<char *>(msg, f.offset))[e]) + "\"";
    } else {
      args.push_back(number_arg(msg, f));
    }
  }
  // The formats have no conversions for lists, so the entries follow the formatted part, first
  // list first. The filled record gives ...,2,12,"list1e0","list1e1","list2e0" and so on.
  return format_with(row.build, args) + entries;
}

std::string expected_mask(const Row &row, const zu_msg *msg, const std::vector<Field> &fields, const char *line) {
  // The length printed is that of the line handed to the print function, not of the masked text.
  int length = static_cast<int>(strlen(line));
  if (row.masks == nullptr) return format_with(kWhole, {{'s', "zu_msg_sensitive_print"}, {'s', line}, {'d', std::to_string(length)}});
  EXPECT_EQ(strlen(row.masks), fields.size());
  std::vector<Arg> args = {{'s', "zu_msg_sensitive_print"}, {'s', msg->prefix}};
  // Stops at the first T. For masks "T" no field is used at all, and the format prints the prefix
  // followed by ***.
  for (size_t i = 0; i < fields.size() && row.masks[i] != 'T'; ++i) {
    const Field &f = fields[i];
    if (row.masks[i] == 'N') {
      args.push_back(number_arg(msg, f));
      continue;
    }
    const char *text = field_at<char *>(msg, f.offset);
    // H hides a text only if it has characters, X also hides an empty one. With empty texts the
    // "NNHXN" row of type 58 therefore prints "" for the third field and "***" for the fourth.
    bool hide = (row.masks[i] == 'H' && text != nullptr && *text != '\0') || (row.masks[i] == 'X' && text != nullptr);
    args.push_back({'s', row.masks[i] == 'S' ? text : hide ? "***" : ""});
  }
  args.push_back({'d', std::to_string(length)});
  return format_with(row.masked, args);
}

TEST(LayoutTable, MatchesWrittenFormatsForEveryType) {
  std::set<std::pair<uint32_t, Variant>> seen;
  for (const Row &row : kRows) {
    for (uint32_t type = row.first; type <= row.last; ++type) {
      SCOPED_TRACE("type " + std::to_string(type) + " variant " + std::to_string(row.variant));
      // The insert fails if an earlier row already covered this type and variant, which would
      // otherwise hide a type missing elsewhere from the count at the end.
      EXPECT_TRUE(seen.insert({type, row.variant}).second);
      std::vector<Field> fields = fields_of(type, row.variant);
      expect_kinds_and_names(fields, row);
      // The flag belongs to the common part, which both tails of types 11 and 12 share. It is
      // therefore also set for the p4 nonzero row, although that row has no masks and is logged
      // whole.
      EXPECT_EQ(kLayouts[type].main.masked, row.masks != nullptr || row.variant == kP4Nonzero);
      for (bool empty_texts : {false, true}) {
        SCOPED_TRACE(empty_texts ? "empty texts" : "filled texts");
        FilledRecord record(type, fields, row.variant, empty_texts);
        char buf[1024];
        // A marker for types whose builder writes nothing: the buffer must still hold it after the
        // call.
        strcpy(buf, "untouched");
        EXPECT_EQ(zu_msg_build(record.get(), buf, sizeof buf), row.result);
        // Types without a builder format use the marker as their line for the print check too, so
        // the log then shows length 9.
        std::string line = row.build != nullptr ? expected_line(row, record.get(), fields) : "untouched";
        EXPECT_EQ(buf, line);

        zu::test::ReleaseBuild release;
        // Opened after the build call, so the single line expected below can come only from the
        // print call.
        zu::test::LogCapture capture;
        EXPECT_EQ(zu_msg_sensitive_print(record.get(), line.c_str()), 1);
        auto logged = capture.lines();
        ASSERT_EQ(logged.size(), 1u);
        EXPECT_EQ(logged[0].priority, ZU_LOG_INFO);
        EXPECT_EQ(logged[0].tag, ZU_LOG_TAG);
        EXPECT_EQ(logged[0].text, "[ZUA] " + expected_mask(row, record.get(), fields, line.c_str()));
      }
    }
  }
  // The rows run from 0 to 121 without a gap, which makes 122 types and 124 pairs.
  EXPECT_EQ(seen.size(), zu::msg::kTypeCount + 2);  // 11 and 12 twice: one row per tail
}

// The comment before each body member in msg.h lists the types whose fields
// the table keeps in that member, no more and no fewer.
TEST(LayoutTable, HeaderListsTheTypesOfEachBodyMember) {
  std::string header = zu::test::read_msg_header();
  std::map<std::string, uint32_t> numbers = zu::test::header_enumerators(header);
  // Together with the count in the table, this ensures that every type number has an enumerator in
  // the header text before names are looked up.
  ASSERT_EQ(numbers.size(), zu::msg::kTypeCount);
  std::map<std::string, std::set<uint32_t>> listed;
  for (const auto &[member, names] : zu::test::header_member_types(header)) {
    for (const std::string &name : names) {
      // Has to come before the lookup below, because operator[] would add an unknown name with
      // number 0 and count it as type 0.
      ASSERT_TRUE(numbers.contains(name)) << member << ": " << name;
      listed[member].insert(numbers[name]);
    }
  }
  std::map<std::string, std::set<uint32_t>> used;
  for (uint32_t type = 0; type < zu::msg::kTypeCount; ++type) {
    std::span<const Field> fields = kLayouts[type].main.fields;
    // A type without fields uses no body member. It stays out of the map, so the header must not
    // list it either.
    if (fields.empty()) continue;
    // All common fields of a type must lie in one member; only then does the first field speak for
    // the type in the line below.
    for (const Field &f : fields) EXPECT_EQ(zu::msg::body_member(f), zu::msg::body_member(fields[0])) << type;
    used[std::string(zu::msg::body_member(fields[0]))].insert(type);
  }
  // Comparing the whole maps catches both directions: a type missing from a comment, and one
  // listed under a member that it does not use.
  EXPECT_EQ(listed, used);
}

TEST(LayoutTable, EndsAtTheLastType) {
  EXPECT_EQ(zu::msg::layout_of(INTERNAL_WIFI_NATT), &kLayouts[INTERNAL_WIFI_NATT]);
  // The first number past the table must give nullptr and not an entry beyond the array.
  EXPECT_EQ(zu::msg::layout_of(INTERNAL_WIFI_NATT + 1), nullptr);
  // The largest number catches a bounds check that wraps around or compares as signed.
  EXPECT_EQ(zu::msg::layout_of(UINT32_MAX), nullptr);
}

}  // namespace
