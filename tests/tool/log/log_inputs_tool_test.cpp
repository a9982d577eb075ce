// zu log run on the inputs engineers are handed: a bug report zip, a gzip,
// a folder, files of one device, and a capture without the library.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "archives.h"
#include "input_lines.h"
#include "run_tool.h"
#include "temp_dir.h"

namespace zu::test {
namespace {

// "FILE:LINE CHANNEL" of each message zu log --json prints.
std::vector<std::string> places(const std::string &out) {
  std::vector<std::string> rows;
  for (const std::string &line : lines_of(out)) {
    nlohmann::json m = nlohmann::json::parse(line);
    rows.push_back(m["file"].get<std::string>() + " " + (m["channel"].is_null() ? "-" : m["channel"].get<std::string>()));
  }
  return rows;
}

TEST(LogInputs, ReadsABugReportZipAFolderAndAGzip) {
  TempDir dir;
  std::string zip = dir.path() + "/bugreport.zip", gz = dir.path() + "/logcat.txt.gz", folder = dir.path() + "/f";
  ASSERT_TRUE(write_archive(zip, {{"FS/x.txt", "no log here\n"},
                                  {"bugreport.txt", std::string(kTraffic) + kData},
                                  {"main_entry.txt", "bugreport.txt\n"}}));
  ASSERT_TRUE(write_archive(gz, {{"", std::string(kTraffic) + kData}}, true));
  std::filesystem::create_directories(folder);
  std::ofstream(folder + "/logcat.txt") << kTraffic << kData;
  ToolRun run = run_tool({"log", "--json", zip, gz, folder});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(places(run.out), (std::vector<std::string>{zip + ":bugreport.txt zu_ipsec", gz + " zu_ipsec",
                                                       folder + "/logcat.txt zu_ipsec"}));
  // The timeline names the file when one zip gives it more than one name.
  run = run_tool({"log", zip});
  EXPECT_EQ(run.out.rfind(zip + ":bugreport.txt  03-14 09:26:53.072", 0), 0u) << run.out;
}

TEST(LogInputs, OneDevicePairsAcrossFilesOfOtherNames) {
  TempDir dir;
  std::string first = dir.path() + "/first.txt", second = dir.path() + "/second.txt";
  std::ofstream(first) << kTraffic;
  std::ofstream(second) << kData;
  EXPECT_EQ(places(run_tool({"log", "--json", "--one-device", first, second}).out),
            std::vector<std::string>{second + " zu_ipsec"});
  EXPECT_EQ(places(run_tool({"log", "--json", first, second}).out), std::vector<std::string>{second + " -"});
}

TEST(LogInputs, NothingFoundExitsOneAndSaysWhatWasRead) {
  ToolRun run = run_tool({"log"}, "03-14 09:26:53.000  1000  1000 I ActivityManager: Start proc\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "zu log: -: no entry of the library in 1 line, read as logcat's threadtime format\n");
}

}  // namespace
}  // namespace zu::test
