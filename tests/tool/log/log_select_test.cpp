// zu log choosing and showing messages: the filters for every output,
// colour, and following a live input message by message.
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "sample_pids.h"
#include "temp_dir.h"

namespace zu::test {
namespace {

// "PID NAME DIRECTION" of each message zu log --json prints with args.
std::vector<std::string> selected(std::vector<std::string> args) {
  args.insert(args.begin(), {"log", "--json"});
  args.push_back(ZU_SAMPLE_LOG);
  const ToolRun run = run_tool(args);
  EXPECT_EQ(run.status, 0) << run.err;
  std::vector<std::string> messages;
  for (const std::string &line : lines_of(run.out)) {
    const auto m = nlohmann::json::parse(line);
    messages.push_back(std::to_string(m["pid"].get<int>()) + " " + m.value("name", "?") + " " +
                       (m["direction"].is_null() ? "-" : m["direction"].get<std::string>()));
  }
  return messages;
}

struct FilterCase {
  const char *name;
  std::vector<std::string> args;
  std::vector<std::string> messages;
};

class LogFilter : public ::testing::TestWithParam<FilterCase> {};

// The cases name the sample's processes as $D and $I (sample_pids.h).
std::vector<std::string> with_sample_pids(std::vector<std::string> texts) {
  static const SamplePids pids = sample_pids(ZU_SAMPLE_LOG);
  for (std::string &text : texts) text = with_pids(text, pids);
  return texts;
}

TEST_P(LogFilter, SelectsTheMessages) {
  EXPECT_EQ(selected(with_sample_pids(GetParam().args)), with_sample_pids(GetParam().messages));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LogFilter,
    ::testing::Values(
        FilterCase{"Pid", {"--pid", "$I"},
                   {"$I CMD_IPSECATTACH in", "$I RSP_IPSECATTACH out", "$I CMD_IPSECDPD in",
                    "$I CMD_IPSECDETACH in"}},
        FilterCase{"TypePatternsAndDirection", {"--type", "RSP_*,CMD_IPSECDPD", "--direction", "in"},
                   {"$D RSP_IPSECATTACH in", "$I CMD_IPSECDPD in"}},
        FilterCase{"ChannelPatternRepeatedOptions", {"--channel", "mod*", "--type", "RSP_DPD", "--type", "IND_*"},
                   {"$D IND_PCSCF out", "$D RSP_DPD out"}},
        // The answers near 53.072 (make samples writes the times anew, to a
        // millisecond or two).
        FilterCase{"TimeOfDayWindow", {"--since", "09:26:53.050", "--until", "09:26:53.080"},
                   {"$I RSP_IPSECATTACH out", "$D RSP_IPSECATTACH in", "$D IND_PCSCF out",
                    "$D RSP_ATTACH out"}},
        FilterCase{"DateAndTimeAsTheLogShowsIt", {"--since", "03-14 09:26:53.100", "--pid", "$D", "--type", "CMD_*"},
                   {"$D CMD_IPSECDETACH out", "$D CMD_IPSECDETACH out", "$D CMD_IPSECDETACH out"}},
        FilterCase{"LaterThanTheCapture", {"--since", "03-15 00:00:00"}, {}}),
    [](const ::testing::TestParamInfo<FilterCase> &param) { return std::string(param.param.name); });

TEST(LogFilterUsage, RefusesValuesItCannotRead) {
  for (const std::vector<std::string> &args : std::vector<std::vector<std::string>>{
           {"--pid", "12x"}, {"--direction", "sideways"}, {"--since", "yesterday"}, {"--until", "25:00"}}) {
    std::vector<std::string> command{"log"};
    command.insert(command.end(), args.begin(), args.end());
    command.push_back(ZU_SAMPLE_LOG);
    const ToolRun run = run_tool(command);
    EXPECT_EQ(run.status, 2) << args[0] << " " << args[1];
    EXPECT_NE(run.err.find(args[0]), std::string::npos) << run.err;
  }
}

// The filter stands before every output: the summary and the diagram see
// only what it selects.
TEST(LogFilterUsage, SelectsForTheSummaryAndTheDiagram) {
  const std::string svg = testing::TempDir() + "zu_log_select." + std::to_string(getpid()) + ".svg";
  const ToolRun run = run_tool({"log", "--summary", "--svg", svg, "--channel", "modem", ZU_SAMPLE_LOG});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(run.out.find("modem             4"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("zu_ipsec  "), std::string::npos) << run.out;
  const std::string diagram = file_text(svg);
  std::remove(svg.c_str());
  EXPECT_NE(diagram.find("messages 1\xE2\x80\x93" "4 of 4"), std::string::npos);
  EXPECT_EQ(diagram.find(with_pids("data-lane=\"pid $I\"", sample_pids(ZU_SAMPLE_LOG))), std::string::npos);
}

TEST(LogColour, ColoursDirectionAndOutcomeWhenAsked) {
  const std::string in = "\x1b[35min\x1b[m";
  const std::string ok = "\x1b[32mRSP_IPSECATTACH\x1b[m";
  const ToolRun always = run_tool({"log", "--color=always", ZU_SAMPLE_LOG});
  EXPECT_NE(always.out.find(in), std::string::npos) << always.out;
  EXPECT_NE(always.out.find(ok), std::string::npos) << always.out;
  // The columns stay where they are without colour.
  const std::vector<std::string> rows = lines_of(always.out);
  ASSERT_FALSE(rows.empty());
  EXPECT_NE(rows[0].find("\x1b[36mout\x1b[m  RSP_SIMIMSI            1,0"), std::string::npos) << rows[0];
  // auto, the default, colours a terminal only; this is a pipe.
  for (const char *when : {"--color=never", "--color=auto", "--color"}) {
    const ToolRun plain = run_tool({"log", when, ZU_SAMPLE_LOG});
    EXPECT_EQ(plain.out.find('\x1b'), std::string::npos) << when;
  }
}

// Each message comes out while the pipe is still open, as soon as the line
// that completes it is in; the diagram only when the input ends.
TEST(LogFollow, PrintsEachMessageAsItsLineCompletes) {
  const std::string svg = testing::TempDir() + "zu_log_follow." + std::to_string(getpid()) + ".svg";
  std::remove(svg.c_str());
  LiveRun live({"log", "--svg", svg});
  ASSERT_TRUE(live.started());
  const std::vector<std::string> lines = lines_of(file_text(ZU_SAMPLE_LOG));
  ASSERT_GT(lines.size(), 12u);
  // Lines 4 (a modem write), then 5 and 6 (a socket's traffic and data line).
  ASSERT_TRUE(live.write_text(lines[3] + "\n"));
  EXPECT_NE(live.next_line().find("RSP_SIMIMSI"), std::string::npos);
  ASSERT_TRUE(live.write_text(lines[4] + "\n"));
  ASSERT_TRUE(live.write_text(lines[5].substr(0, 40)));
  ASSERT_TRUE(live.write_text(lines[5].substr(40) + "\n"));
  const std::string row = live.next_line();
  EXPECT_NE(row.find("zu_ipsec     out  CMD_IPSECATTACH"), std::string::npos) << row;
  EXPECT_FALSE(std::filesystem::exists(svg));

  live.close_input();
  std::string rest;
  EXPECT_EQ(live.wait_for_exit(rest), 0);
  EXPECT_EQ(rest, "");
  EXPECT_NE(file_text(svg).find("data-type=\"CMD_IPSECATTACH\""), std::string::npos);
  std::remove(svg.c_str());
}

// zu log FILE does not follow its input as a pipe on standard input is
// followed (zu log <(adb logcat) names a pipe), but on a terminal each row
// shows as it is written, before the input ends.
TEST(LogFollow, ShowsEachRowOnATerminalAsItIsWritten) {
  LiveRun live({"log", "--color=never", "/dev/stdin"}, LiveRun::Output::kTerminal);
  ASSERT_TRUE(live.started());
  const std::vector<std::string> lines = lines_of(file_text(ZU_SAMPLE_LOG));
  ASSERT_GT(lines.size(), 12u);
  ASSERT_TRUE(live.write_text(lines[3] + "\n"));
  EXPECT_NE(live.next_line().find("RSP_SIMIMSI"), std::string::npos);
  ASSERT_TRUE(live.write_text(lines[4] + "\n" + lines[5] + "\n"));
  EXPECT_NE(live.next_line().find("zu_ipsec     out  CMD_IPSECATTACH"), std::string::npos);
  live.close_input();
  std::string rest;
  EXPECT_EQ(live.wait_for_exit(rest), 0);
  EXPECT_EQ(rest, "");
}

}  // namespace
}  // namespace zu::test
