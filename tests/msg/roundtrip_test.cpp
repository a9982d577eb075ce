// Random records of every wire type that the builder and the parser treat
// alike: built into a line, parsed back, compared field by field, and built
// again into the same bytes. Then the same over the records of the message
// corpus, as far as the builder accepts them.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "corpus.h"
#include "msg/layout.h"
#include "zu/msg.h"

namespace {

using zu::msg::Field;
using zu::msg::Kind;
using zu::msg::kLayouts;

constexpr int kRecordsPerType = 300;
constexpr size_t kLineSize = 8192;

// Everything a text parameter may hold on the wire: commas, blanks, the
// other quote; never its own (double) quote, CR or LF.
constexpr char kTextChars[] = "abcXYZ0189 ,,'\t\v:=+*-_.@;()";
// A whole text is not quoted, so it may hold double quotes too.
constexpr char kWholeChars[] = "abcXYZ0189 ,,'\"\t\v:=+*-_.@;()";

template <typename T>
void put(zu_msg *msg, uint16_t offset, T value) {
  memcpy(reinterpret_cast<char *>(msg) + offset, &value, sizeof value);
}

template <typename T>
T get(const zu_msg *msg, uint16_t offset) {
  T value;
  memcpy(&value, reinterpret_cast<const char *>(msg) + offset, sizeof value);
  return value;
}

const char *or_empty(const char *text) { return text ? text : ""; }

class RecordMaker {
 public:
  explicit RecordMaker(uint32_t seed) : random_(seed) {}

  // A record of type with every field random; list counts stay within the
  // ten entries the lists can hold, so the line carries all of them.
  zu_msg *make(uint32_t type) {
    texts_.clear();
    zu_msg *msg = zu_msg_create(type);
    const zu::msg::Layout &layout = kLayouts[type];
    fill(msg, layout.main.fields);
    if (layout.quirks & zu::msg::kVariant) {
      uint16_t chooser = layout.main.fields.back().offset;
      if (random_() % 2 == 0) put<uint32_t>(msg, chooser, 0);
      fill(msg, layout.tails[get<uint32_t>(msg, chooser) == 0 ? 0 : 1].fields);
    }
    return msg;
  }

 private:
  void fill(zu_msg *msg, std::span<const Field> fields) {
    std::set<uint16_t> counts;
    for (const Field &field : fields) {
      if (field.kind == Kind::List) counts.insert(field.count_offset);
    }
    for (const Field &field : fields) {
      switch (field.kind) {
        case Kind::U32:
          put<uint32_t>(msg, field.offset, counts.count(field.offset) ? random_() % 11 : number());
          break;
        case Kind::I32:
          put<int32_t>(msg, field.offset, static_cast<int32_t>(number()));
          break;
        case Kind::U16:
          put<uint16_t>(msg, field.offset, static_cast<uint16_t>(number()));
          break;
        case Kind::Flag:
          put<uint8_t>(msg, field.offset, random_() % 2);
          break;
        case Kind::Text:
          put<const char *>(msg, field.offset, text(kTextChars));
          break;
        case Kind::Whole:
          put<const char *>(msg, field.offset, text(kWholeChars));
          break;
        case Kind::List:
          for (uint32_t i = 0; i < get<uint32_t>(msg, field.count_offset); ++i) {
            put<const char *>(msg, field.offset + i * sizeof(char *), text(kTextChars));
          }
          break;
        case Kind::Pointer:
          put<void *>(msg, field.offset, this);
          break;
      }
    }
  }

  // Small numbers, borders and anything in between.
  uint32_t number() {
    switch (random_() % 4) {
      case 0:
        return random_() % 10;
      case 1:
        return UINT32_MAX - random_() % 3;
      case 2:
        return 0x7fffffffu + random_() % 3;
      default:
        return static_cast<uint32_t>(random_());
    }
  }

  // A text of 0 to 40 characters, or now and then none (NULL, built as "").
  const char *text(const char *alphabet) {
    if (random_() % 16 == 0) return nullptr;
    size_t letters = strlen(alphabet);
    std::string out(random_() % 41, ' ');
    for (char &c : out) c = alphabet[random_() % letters];
    texts_.push_back(out);
    return texts_.back().c_str();
  }

  std::mt19937 random_;
  std::deque<std::string> texts_;
};

void expect_same_fields(const zu_msg *built, const zu_msg *parsed, std::span<const Field> fields) {
  for (const Field &field : fields) {
    SCOPED_TRACE(field.name);
    switch (field.kind) {
      case Kind::U32:
      case Kind::I32:
        EXPECT_EQ(get<uint32_t>(parsed, field.offset), get<uint32_t>(built, field.offset));
        break;
      case Kind::U16:
        EXPECT_EQ(get<uint16_t>(parsed, field.offset), get<uint16_t>(built, field.offset));
        break;
      case Kind::Flag:
        EXPECT_EQ(get<uint8_t>(parsed, field.offset), get<uint8_t>(built, field.offset));
        break;
      case Kind::Text:
      case Kind::Whole:
        EXPECT_STREQ(or_empty(get<const char *>(parsed, field.offset)),
                     or_empty(get<const char *>(built, field.offset)));
        break;
      case Kind::List:
        for (uint32_t i = 0; i < get<uint32_t>(built, field.count_offset); ++i) {
          uint16_t entry = static_cast<uint16_t>(field.offset + i * sizeof(char *));
          EXPECT_STREQ(or_empty(get<const char *>(parsed, entry)), or_empty(get<const char *>(built, entry)))
              << "entry " << i;
        }
        break;
      case Kind::Pointer:
        EXPECT_EQ(get<void *>(parsed, field.offset), get<void *>(built, field.offset));
        break;
    }
  }
}

bool symmetric(uint32_t type) {
  using namespace zu::msg;
  return (kLayouts[type].quirks & (kRefused | kNotParsed | kNoLine)) == 0;
}

void expect_same_record(const zu_msg *built, const zu_msg *parsed) {
  EXPECT_EQ(parsed->type, built->type);
  const zu::msg::Layout &layout = kLayouts[built->type];
  expect_same_fields(built, parsed, layout.main.fields);
  if (layout.quirks & zu::msg::kVariant) {
    uint32_t chooser = get<uint32_t>(built, layout.main.fields.back().offset);
    expect_same_fields(built, parsed, layout.tails[chooser == 0 ? 0 : 1].fields);
  }
}

TEST(RoundTrip, RandomRecordsOfEverySymmetricType) {
  RecordMaker maker(20261222);
  std::vector<char> line(kLineSize);
  std::vector<char> again(kLineSize);
  for (uint32_t type = 0; type < zu::msg::kTypeCount; ++type) {
    if (!symmetric(type)) continue;
    for (int n = 0; n < kRecordsPerType; ++n) {
      zu_msg *built = maker.make(type);
      ASSERT_NE(built, nullptr);
      ASSERT_EQ(zu_msg_build(built, line.data(), kLineSize), 1) << "type " << type;
      SCOPED_TRACE(testing::Message() << "type " << type << " line " << line.data());

      zu_msg *parsed = zu_msg_parse(line.data());
      ASSERT_NE(parsed, nullptr);
      expect_same_record(built, parsed);
      ASSERT_EQ(zu_msg_build(parsed, again.data(), kLineSize), 1);
      EXPECT_STREQ(again.data(), line.data());
      zu_msg_free(&parsed);
      zu_msg_free(&built);
    }
  }
}

std::string read_file(const std::filesystem::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of the benchmark corpus, the parser's fuzz seeds and the sample
// trace.
std::vector<std::string> corpus_lines() {
  std::vector<std::string> lines(zu::bench::kLines, zu::bench::kLines + zu::bench::kLineCount);
  for (const auto &entry : std::filesystem::directory_iterator(ZU_PARSE_CORPUS)) {
    lines.push_back(read_file(entry.path()));
  }
  std::istringstream trace(read_file(ZU_SAMPLE_TRACE));
  for (std::string line; std::getline(trace, line);) lines.push_back(line);
  return lines;
}

// For every record of the corpus that the builder accepts, the built line
// parses back to the fields it was built from; a refused record leaves the
// buffer untouched.
TEST(RoundTrip, CorpusRecordsThatTheBuilderAccepts) {
  std::vector<char> line(kLineSize);
  for (const std::string &text : corpus_lines()) {
    SCOPED_TRACE(testing::PrintToString(text));
    zu_msg *record = zu_msg_parse(text.c_str());
    if (record == nullptr) continue;
    strcpy(line.data(), "untouched");
    int result = zu_msg_build(record, line.data(), kLineSize);
    if (result == 1 && symmetric(record->type)) {
      zu_msg *parsed = zu_msg_parse(line.data());
      ASSERT_NE(parsed, nullptr) << line.data();
      expect_same_record(record, parsed);
      zu_msg_free(&parsed);
    } else if (result == 0) {
      EXPECT_STREQ(line.data(), "untouched");
    }
    zu_msg_free(&record);
  }
}

}  // namespace
