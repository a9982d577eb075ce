// zu log --export in process over every kind of input: a zip's entries, a
// gzip, a rotated set, each a capture of its own folder, read once through
// zu log's inputs; archives made with libarchive.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "archives.h"
#include "content_hash.h"
#include "export_command.h"
#include "id_stamp.h"
#include "input_lines.h"
#include "json.h"
#include "row.h"
#include "tables.h"
#include "temp_dir.h"

namespace zu::test {
namespace {

using tool::Json;
using namespace tool::exporting;

std::string sha256_of(const std::string &bytes) {
  ContentHash hash;
  hash.add(bytes);
  return hash.finish();
}

// Each folder of an export by its ID, with its captures row; every row of
// every table is checked to carry the folder's ID. With threads to spare,
// each capture hashes and writes on a thread beside its reader.
std::map<std::string, Json> exported(const std::vector<std::string> &inputs, const std::string &dir,
                                     unsigned threads) {
  EXPECT_TRUE(run_export({dir, inputs, threads}, nullptr));
  std::map<std::string, Json> captures;
  for (const auto &folder : std::filesystem::directory_iterator(dir)) {
    const std::string name = folder.path().filename().string();
    if (!folder.is_directory()) continue;
    EXPECT_TRUE(name.starts_with("capture=")) << name;
    const std::string id = name.substr(std::string_view("capture=").size());
    for (const Table &table : kTables) {
      std::istringstream rows(file_text((folder.path() / (std::string(table.name) + ".jsonl")).string()));
      for (std::string row; std::getline(rows, row);) {
        Json parsed = Json::parse(row);
        EXPECT_EQ(parsed["capture"], id) << table.name;
        if (table.name == "captures") captures[id] = parsed;
      }
    }
  }
  return captures;
}

TEST(ExportInputs, EachEntryGzipAndRotatedSetIsACaptureOfItsOwn) {
  TempDir dir;
  const std::string zip = dir.path() + "/bugreport.zip", gzip = dir.path() + "/radio.txt.gz";
  const std::string older = dir.path() + "/logcat.txt.1", newer = dir.path() + "/logcat.txt";
  const std::string first = std::string(kModem) + kTraffic + kData, second = std::string(kOther) + kModem;
  const std::string gzipped = std::string(kTraffic) + kData + kModem + kModem;
  ASSERT_TRUE(write_archive(zip, {{"a.txt", first}, {"notes.txt", kOther}, {"b.txt", second}}));
  ASSERT_TRUE(write_archive(gzip, {{"", gzipped}}, true));
  write_file(older, std::string(kModem) + kTraffic);
  write_file(newer, std::string(kData) + kModem);

  std::map<std::string, Json> captures = exported({zip, gzip, newer, older}, dir.path() + "/export", 8);
  struct Expected {
    std::string bytes, path;
    Json entry;
    int64_t messages;
  } expected[] = {
      {first, zip, "a.txt", 2},
      {second, zip, "b.txt", 1},  // notes.txt holds nothing of the library: no folder
      {gzipped, gzip, nullptr, 3},
      {std::string(kModem) + kTraffic + kData + kModem, older, older + "\n" + newer, 3},  // oldest first
  };
  EXPECT_EQ(captures.size(), std::size(expected));
  for (const Expected &capture : expected) {
    const std::string sha256 = sha256_of(capture.bytes);
    const Json &row = captures[capture_id(sha256)];
    ASSERT_FALSE(row.is_null()) << capture.path << " " << capture.entry;
    EXPECT_EQ(row["path"], capture.path);
    EXPECT_EQ(row["entry"], capture.entry);
    EXPECT_EQ(row["sha256"], sha256);
    EXPECT_EQ(row["size"], static_cast<int64_t>(capture.bytes.size()));
    EXPECT_EQ(row["messages"], capture.messages) << capture.path;
  }
}

// The gzip read ahead on a thread of its own and written on another, the
// text on the reader's thread alone.
TEST(ExportInputs, TheSameTextAsGzipHasTheSameId) {
  TempDir dir;
  const std::string text = std::string(kModem) + kTraffic + kData;
  const std::string plain = dir.path() + "/logcat.txt", gzip = dir.path() + "/logcat.txt.gz";
  write_file(plain, text);
  ASSERT_TRUE(write_archive(gzip, {{"", text}}, true));
  std::map<std::string, Json> as_text = exported({plain}, dir.path() + "/text", 1);
  std::map<std::string, Json> as_gzip = exported({gzip}, dir.path() + "/gzip", 3);
  ASSERT_EQ(as_text.size(), 1u);
  ASSERT_EQ(as_gzip.size(), 1u);
  EXPECT_EQ(as_text.begin()->first, capture_id(sha256_of(text)));
  EXPECT_EQ(as_gzip.begin()->first, as_text.begin()->first);
  EXPECT_EQ(as_gzip.begin()->second["path"], gzip);
  EXPECT_EQ(as_text.begin()->second["path"], plain);
}

// Stretches of a few hundred bytes, so that rows shorter and longer than
// a stretch begin and end across every boundary, and a row longer than the
// part of the file stamped at once: each row gets the ID once, in its
// place, and no other byte changes.
TEST(ExportStamp, EveryRowOfEveryStretchGetsTheIdOnce) {
  TempDir dir;
  const std::string stand_in(kIdStandIn), id = "0123456789abcdef";
  // Rows of a table whose line texts are of the sizes given.
  auto rows_of = [&](const std::vector<size_t> &sizes, std::string_view capture) {
    std::string rows;
    for (size_t size : sizes) {
      rows += Row::head(kTables[kMessages], capture) + ",\"line\":\"" + std::string(size, 'x') + "\\n\"}\n";
    }
    return rows;
  };
  std::vector<size_t> short_rows, long_row;
  for (size_t row = 0; row < 300; ++row) short_rows.push_back(row * 37 % 900);
  long_row = {10, 5 << 20, 20};
  struct Case {
    std::vector<std::vector<size_t>> files;
    std::vector<size_t> stretches;
  };
  const Case cases[] = {
      {{short_rows, short_rows}, {100, 777, 5000, kStampStretch}},
      {{long_row}, {1 << 20, kStampStretch}},
  };
  for (const Case &test : cases) {
    std::vector<std::string> paths;
    for (size_t i = 0; i < test.files.size(); ++i) paths.push_back(dir.path() + "/table" + std::to_string(i) + ".jsonl");
    for (size_t stretch : test.stretches) {
      for (size_t i = 0; i < paths.size(); ++i) write_file(paths[i], rows_of(test.files[i], stand_in));
      ASSERT_TRUE(stamp_id(paths, id, stretch % 2 == 0 ? kStampThreads : 1, stretch)) << stretch;
      for (size_t i = 0; i < paths.size(); ++i) {
        const std::string text = file_text(paths[i]);
        EXPECT_EQ(text.find(stand_in), std::string::npos) << "a row left unstamped, stretch " << stretch;
        EXPECT_TRUE(text == rows_of(test.files[i], id)) << "other bytes changed, stretch " << stretch;
      }
    }
  }
}

}  // namespace
}  // namespace zu::test
