// zu log's inputs in process: rotated sets, folders, gzips and zips made
// with libarchive, planned and read into a sink that records each message,
// and the line said where nothing of the library was found.
#include <stdio.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "archives.h"
#include "capture_reading.h"
#include "input_lines.h"
#include "inputs.h"
#include "temp_dir.h"

namespace zu::test {
namespace {

using tool::Capture;

// Each message as "FILE:LINE CHANNEL", and each file start as "start FILE".
class Recorder : public logread::LogSink {
 public:
  // A message without a channel is recorded as "-", so a row such as "evening.txt:1 -" shows a
  // data line that found no traffic line. File and channel are copied into the row, which then no
  // longer depends on m.
  void message(const logread::LogMessage &m) override {
    rows.push_back(std::string(m.file) + ":" + std::to_string(m.line_number) + " " +
                   std::string(m.channel.value_or("-")));
  }
  // A segment that does not start a file leaves no row, so the expected lists hold file starts and
  // messages only, in the order the sink received them.
  void segment(const logread::LogSegment &s) override {
    if (logread::starts_file(s.why)) rows.push_back("start " + std::string(s.file));
  }
  std::vector<std::string> rows;
};

struct Read {
  bool ok;
  std::vector<std::string> rows;
  std::string err;
};

// Planning and reading write to one memory stream, so err holds the complaints of both in the
// order they were made. The stream has to be closed before err_text is used, because
// open_memstream sets the pointer and size only at a flush or close. The buffer is then the
// caller's to free, after its text is copied into the result.
Read read_arguments(const std::vector<std::string> &arguments, bool one_device = false) {
  char *err_text = nullptr;
  size_t err_size = 0;
  FILE *err = open_memstream(&err_text, &err_size);
  tool::Plan plan = tool::plan_captures(arguments, one_device, err);
  Recorder recorder;
  // The captures are read before plan.listed is looked at. With the operands the other way round,
  // one argument that could not be listed would keep the readable ones from being read, and their
  // rows and complaints would be missing.
  bool ok = tool::read_captures(plan, recorder, err) && plan.listed;
  fclose(err);
  Read read{ok, recorder.rows, err_text};
  free(err_text);
  return read;
}

// The sets are expected in the order in which their first path was given, and within a set the
// highest number, the oldest file, comes first. A suffix that is no number joins nothing: "a.txt",
// "a.gz" and "a" stay three sets.
TEST(RotatedSets, GroupOneRotationOldestFirst) {
  struct Case {
    std::vector<std::string> paths;
    std::vector<std::vector<std::string>> sets;
  } cases[] = {
      {{"logcat.txt", "logcat.txt.1", "other", "logcat.txt.2"},
       {{"logcat.txt.2", "logcat.txt.1", "logcat.txt"}, {"other"}}},
      {{"d/logcat.001", "d/logcat", "d/logcat.002"}, {{"d/logcat.002", "d/logcat.001", "d/logcat"}}},
      {{"a.9", "a.10"}, {{"a.10", "a.9"}}},  // numbers, not names, are compared
      {{"a.txt", "a.gz", "a"}, {{"a.txt"}, {"a.gz"}, {"a"}}},
      {{"x.1/log", "x.2/log"}, {{"x.1/log"}, {"x.2/log"}}},  // a number in a folder's name is not a rotation
  };
  for (const Case &c : cases) EXPECT_EQ(tool::rotated_sets(c.paths), c.sets) << c.paths.front();
}

TEST(Inputs, RotatedSetIsOneCapturePairedAcrossItsFiles) {
  TempDir dir;
  std::string newer = dir.path() + "/logcat.txt", older = dir.path() + "/logcat.txt.1";
  // The older file ends in a traffic line, which is no message by itself. That is why its second
  // line has no row below and only shows through the channel of newer:1.
  write_file(older, std::string(kModem) + kTraffic);
  write_file(newer, std::string(kData) + kModem);
  // Given newest first, read oldest first; the data line at the start of
  // the newer file keeps the channel of the traffic line that ends the older.
  Read read = read_arguments({newer, older});
  EXPECT_TRUE(read.ok) << read.err;
  EXPECT_EQ(read.rows, (std::vector<std::string>{"start " + older, older + ":1 modem", "start " + newer,
                                                 newer + ":1 zu_ipsec", newer + ":2 modem"}));
}

TEST(Inputs, OneDeviceJoinsOtherNamesInTheOrderGiven) {
  TempDir dir;
  std::string first = dir.path() + "/morning.txt", second = dir.path() + "/evening.txt";
  write_file(first, kTraffic);
  write_file(second, kData);
  // The names share no stem, so only the one_device flag can join them. The row ends in zu_ipsec,
  // a name that stands in the first file alone, so the pairing must have crossed the file
  // boundary.
  EXPECT_EQ(read_arguments({first, second}, true).rows,
            (std::vector<std::string>{"start " + first, "start " + second, second + ":1 zu_ipsec"}));
  // Without it they are two devices: nothing pairs.
  EXPECT_EQ(read_arguments({first, second}).rows,
            (std::vector<std::string>{"start " + first, "start " + second, second + ":1 -"}));
}

TEST(Inputs, GzipReadsAsItsText) {
  TempDir dir;
  std::string path = dir.path() + "/logcat.txt.gz";
  ASSERT_TRUE(write_archive(path, {{"", std::string(kOther) + kTraffic + kData}}, true));
  Read read = read_arguments({path});
  EXPECT_TRUE(read.ok) << read.err;
  EXPECT_EQ(read.rows, (std::vector<std::string>{"start " + path, path + ":3 zu_ipsec"}));
  // A gzip of no bytes is said so.
  ASSERT_TRUE(write_archive(path, {{"", ""}}, true));
  read = read_arguments({path});
  EXPECT_FALSE(read.ok);
  EXPECT_EQ(read.err, "zu log: " + path + ": a gzip of no bytes\n");
}

TEST(Inputs, BugReportZipReadsItsReportFirstThenTheTextEntriesWithLogLines) {
  TempDir dir;
  std::string zip = dir.path() + "/bugreport-BUILD-2026-03-14.zip";
  // The report is stored third but expected first. The binary entry carries a modem line after its
  // header, so reading it by mistake would add a row. Its literal is split after \x7f because the
  // E would otherwise be taken as another hex digit, and the length 6 keeps the two zero bytes
  // that would end a plain C string.
  ASSERT_TRUE(write_archive(zip, {
                                     {"FS/data/log.bin", std::string("\x7f" "ELF\0\0", 6) + kModem},
                                     {"FS/data/misc/logd/logcat", std::string(kTraffic) + kData},
                                     {"bugreport-BUILD-2026-03-14.txt", std::string(kOther) + kModem},
                                     {"version.txt", "2.0\n"},
                                     {"main_entry.txt", "bugreport-BUILD-2026-03-14.txt"},
                                 }));
  Read read = read_arguments({zip});
  EXPECT_TRUE(read.ok) << read.err;
  std::string report = zip + ":bugreport-BUILD-2026-03-14.txt", logd = zip + ":FS/data/misc/logd/logcat";
  // The binary entry is not read; version.txt holds no log line and leaves no trace.
  EXPECT_EQ(read.rows,
            (std::vector<std::string>{"start " + report, report + ":2 modem", "start " + logd, logd + ":2 zu_ipsec"}));
}

TEST(Inputs, FolderReadsEveryRegularFileInNameOrder) {
  TempDir dir;
  std::string folder = dir.path() + "/ticket";
  write_file(folder + "/b.txt", kModem);
  ASSERT_TRUE(std::filesystem::create_directories(folder + "/a"));
  ASSERT_TRUE(write_archive(folder + "/a/c.txt.gz", {{"", kModem}}, true));
  // The data line goes to logcat and its traffic line to logcat.001, whose name sorts later. The
  // channel in the expected row therefore appears only if the rotated file is read first.
  write_file(folder + "/logcat", kData);
  write_file(folder + "/logcat.001", kTraffic);
  write_file(folder + "/screen.png", std::string("\x89PNG\r\n\x1a\n\0\0", 10));
  Read read = read_arguments({folder});
  EXPECT_TRUE(read.ok) << read.err;
  EXPECT_EQ(read.rows, (std::vector<std::string>{"start " + folder + "/a/c.txt.gz", folder + "/a/c.txt.gz:1 modem",
                                                 "start " + folder + "/b.txt", folder + "/b.txt:1 modem",
                                                 "start " + folder + "/logcat", folder + "/logcat:1 zu_ipsec"}));
}

// The line counts include dividers and a last line without an end: the threadtime case has three
// entries and one divider, which makes 4, and the five bytes of the binary case make 2 lines, the
// second being the lone byte after the line end.
TEST(Inputs, NothingFoundIsSaidWithWhatWasRead) {
  struct Case {
    const char *name;
    std::string text;
    std::string said;  // after "zu log: PATH: "
  } cases[] = {
      {"threadtime", std::string(kOther) + kOther + "--------- beginning of main\n" + kOther,
       "no entry of the library in 4 lines, read as logcat's threadtime format"},
      {"brief", "I/ActivityManager( 1000): Start something\nW/Wifi( 1201): scan\n",
       "no entry of the library in 2 lines, read as logcat's brief format"},
      {"bug report", "========================================================\n== dumpstate: 2026-03-14 09:26:53\n",
       "no entry of the library in 2 lines, read as a bug report"},
      {"Studio",
       "2026-03-14 09:26:53.015  1201-1288  WifiService             system_server                        I  scan\n",
       "no entry of the library in 1 line, read as Android Studio's Logcat window"},
      {"Studio compact", "09:26:53.015  I  scan\n09:26:53.016  W  scan failed\n",
       "no entry of the library in 2 lines, read as Android Studio's compact Logcat view"},
      {"pidcat", "\x1b[38;5;75m            WifiService\x1b[0m \x1b[30;42m I \x1b[0m scan\n                         W  failed\n",
       "no entry of the library in 2 lines, read as pidcat's output"},
      {"prose", "Dear team,\nthe phone failed.\n", "no entry of the library in 2 lines, read as text in no log layout"},
      {"binary", std::string("\0\1\2\n\3", 5), "no entry of the library in 2 lines, not text"},
  };
  for (const Case &c : cases) {
    TempDir dir;
    std::string path = dir.path() + "/capture";
    write_file(path, c.text);
    Read read = read_arguments({path});
    EXPECT_FALSE(read.ok) << c.name;
    // The whole error text is compared, so a second complaint about the same file would fail the
    // case as well.
    EXPECT_EQ(read.err, "zu log: " + path + ": " + c.said + "\n") << c.name;
  }
}

TEST(Inputs, NothingFoundInAContainerNamesItOnce) {
  TempDir dir;
  std::string zip = dir.path() + "/logs.zip", folder = dir.path() + "/empty";
  ASSERT_TRUE(write_archive(zip, {{"a.txt", kOther}, {"b.txt", std::string(kOther) + kOther}, {"c.bin", std::string("\0", 1)}}));
  ASSERT_TRUE(std::filesystem::create_directories(folder));
  Read read = read_arguments({zip, folder, dir.path() + "/missing"});
  EXPECT_FALSE(read.ok);
  // The missing path is given last but reported first, ahead of what is found on reading the
  // others. For the zip, one line in a.txt and two in b.txt make the 3 lines of 2 files, and c.bin
  // is the one more that is not text. The layout is told by the example of a single entry.
  EXPECT_EQ(read.err, "zu log: " + dir.path() + "/missing: No such file or directory\n" + "zu log: " + zip +
                          ": no entry of the library in 3 lines of 2 files (1 more not text); " + zip +
                          ":a.txt: read as logcat's threadtime format\n" + "zu log: " + folder +
                          ": no text to read: 0 files in it, none of them text\n");
}

TEST(Inputs, BrokenZipIsSaid) {
  TempDir dir;
  std::string zip = dir.path() + "/cut.zip";
  // The four bytes are the signature that starts a zip entry, so the file is recognised as a zip
  // and fails only afterwards.
  write_file(zip, std::string("PK\x03\x04", 4) + "not the rest of a zip");
  Read read = read_arguments({zip});
  EXPECT_FALSE(read.ok);
  // The reason after the path is left open, so the test does not depend on its wording. It asks
  // only that the error starts with the path, which rfind from position 0 checks, and that it is a
  // single line.
  EXPECT_EQ(read.err.rfind("zu log: " + zip + ": ", 0), 0u) << read.err;
  EXPECT_EQ(std::count(read.err.begin(), read.err.end(), '\n'), 1) << read.err;
}

}  // namespace
}  // namespace zu::test
