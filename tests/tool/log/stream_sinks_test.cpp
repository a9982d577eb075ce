// zu log's outputs to a stream, in process: the timeline, JSON Lines, the
// summary and the report of unreadable lines, each fed a few records made
// by hand and read back from memory.
#include <gtest/gtest.h>

#include <algorithm>

#include <string>

#include <nlohmann/json.hpp>

#include "log_json.h"
#include "log_summary.h"
#include "log_timeline.h"
#include "sink_fixtures.h"
#include "unreadable_report.h"

namespace zu::test {
namespace {

using logread::Direction;
using tool::JsonSink;
using tool::SummarySink;
using tool::TimelineSink;

// Its 18 characters fill the time column, so a row without a time has to pad its "-" to the same
// width to keep the columns in line.
constexpr std::string_view kTime = "03-14 09:26:53.015";

TEST(TimelineSink, WritesARowPerMessageInColumns) {
  Messages messages;
  MemoryStream out;
  TimelineSink timeline(out.file());
  timeline.message(messages.make("zudpd=1,30", 1, kTime));
  // No time, a pid of -1, no channel and an unknown direction each have to come out as "-", the
  // pid's at the right edge of its column and the others at the left.
  timeline.message(messages.make("zudpd:1,0,30", 2, "", std::nullopt, -1, std::nullopt, Direction::kUnknown));
  EXPECT_TRUE(timeline.end());
  // Comparing the whole text holds the spacing too, and shows that no heading comes before the
  // first row.
  EXPECT_EQ(out.text(),
            "03-14 09:26:53.015    100  modem        out  CMD_DPD                1,30\n"
            "-                       -  -            -    RSP_DPD                1,0,30\n");
}

TEST(TimelineSink, ShowsWhatItCannotDecodeOrIsHidden) {
  const struct {
    const char *name;
    std::string line;
    // Goes to make() rather than being set on the message afterwards, because make() decodes at
    // once and decode_message must already see the flag.
    bool masked;
    // Only the tail of the row is compared, from the name column on; the columns before it are the
    // same in each case.
    std::string fields;  // the end of the row
  } cases[] = {
      {"a hidden field", "zusimimsi=1,\"***\"", true, "CMD_SIMIMSI            1,***\n"},
      {"an unknown keyword", "zunothing=1", false, "-                      (not decoded) zunothing=1\n"},
      {"a reply without fields", "ipsecattach:ok", false, "RSP_IPSECATTACH        ok\n"},
      {"control characters in a text", "zuwifiif=1,\"wl\x01\"", false, "CMD_WIFIIF             1,\"wl\\x01\"\n"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    Messages messages;
    // A new stream per case, so that the text read back is that case's row alone.
    MemoryStream out;
    TimelineSink timeline(out.file());
    timeline.message(messages.make(c.line, 1, kTime, std::nullopt, 100, "modem", Direction::kOut, c.masked));
    const std::string row = out.text();
    EXPECT_TRUE(row.ends_with(c.fields)) << row;
  }
}

TEST(TimelineSink, LongFieldsAreCutAndTheFileAndColoursShown) {
  Messages messages;
  MemoryStream out;
  // The two flags add the file's name and the colours, both off in the tests above, where a row
  // starts with its time and holds no escape sequences.
  TimelineSink timeline(out.file(), true, true);
  // The text's opening quote is never closed, as in an entry that ended inside a string.
  logread::LogMessage cut = messages.make("zuwifiif=1,\"" + std::string(100, 'x'), 7, kTime);
  // make() has no parameter for a cut line, so the message is altered after decoding: the flag is
  // set and whatever record the decoder left is dropped, which leaves the sink only the raw line
  // to show.
  cut.cut = true;
  cut.record.reset();
  timeline.message(cut);
  timeline.message(messages.make("ipsecattach:ok", 8, kTime, std::nullopt, 100, "zu_ipsec", Direction::kIn));
  const std::string text = out.text();
  EXPECT_NE(text.find("capture.txt  03-14 09:26:53.015"), std::string::npos) << text;
  // Of the line's 112 characters the row keeps 36, the 12 up to and including the quote and 24 of
  // the 100 x's, and then three dots.
  EXPECT_NE(text.find("(cut short by the log) zuwifiif=1,\"" + std::string(24, 'x') + "...\n"), std::string::npos)
      << text;
  // The direction in magenta, a successful answer in green.
  EXPECT_NE(text.find("\x1b[35min\x1b[m"), std::string::npos) << text;
  EXPECT_NE(text.find("\x1b[32mRSP_IPSECATTACH\x1b[m"), std::string::npos) << text;
}

TEST(JsonSink, WritesAnObjectPerLine) {
  Messages messages;
  MemoryStream out;
  JsonSink json(out.file());
  json.message(messages.make("zusimimsi=1,\"***\"", 1, kTime, std::nullopt, 100, "modem", Direction::kIn, true));
  json.message(messages.make("zunothing=1", 2, "", std::nullopt, -1, std::nullopt, Direction::kUnknown));
  EXPECT_TRUE(json.end());
  const std::string text = out.text();
  // An assertion that ends the test, as the parsing below splits the text at its first newline and
  // needs an object on either side.
  ASSERT_EQ(count_of(text, "\n"), 2u) << text;
  const nlohmann::json masked = nlohmann::json::parse(text.substr(0, text.find('\n')));
  EXPECT_EQ(masked["time"], kTime);
  EXPECT_EQ(masked["pid"], 100);
  EXPECT_EQ(masked["direction"], "in");
  EXPECT_EQ(masked["name"], "CMD_SIMIMSI");
  EXPECT_EQ(masked["fields"]["p1"], 1);
  // A hidden value is not passed on as the text "***": the field stays, as null, and its name
  // under "hidden" tells it from a field that is merely empty.
  EXPECT_TRUE(masked["fields"]["p2"].is_null());
  EXPECT_EQ(masked["hidden"], nlohmann::json::array({"p2"}));
  // The rest of the text still ends in its newline, which the parser skips as white space.
  const nlohmann::json unknown = nlohmann::json::parse(text.substr(text.find('\n') + 1));
  // What the message lacks is written as null, not as the empty text or the -1 that stand for it
  // in LogMessage.
  EXPECT_TRUE(unknown["time"].is_null());
  EXPECT_TRUE(unknown["pid"].is_null());
  EXPECT_TRUE(unknown["channel"].is_null());
  EXPECT_TRUE(unknown["direction"].is_null());
  EXPECT_EQ(unknown["error"], "no known keyword");
}

TEST(SummarySink, WritesItsReportAtTheEndOnly) {
  Messages messages;
  MemoryStream out;
  SummarySink summary(out.file());
  summary.message(messages.make("ipsecattach=1,0,3,0,\"e\",\"i\",0", 1, "t1", 10.0, 100, "zu_ipsec"));
  // Answers the command above, having its pid, channel and keyword. The 42 ms come from the
  // seconds, 10.042 - 10.0, while the report prints the time texts t1 and t2 as they are.
  summary.message(messages.make("ipsecattach:ok", 2, "t2", 10.042, 100, "zu_ipsec", Direction::kIn));
  summary.message(messages.make("zudpd=1,30", 3, "t3", 11.0));
  // On the modem channel too, yet the report counts one message there: a line without a known
  // keyword goes only to the list of those that did not decode.
  summary.message(messages.make("zunothing=1", 4, "t4"));
  summary.unreadable({Messages::kFile, 5, "longer than a log entry"});
  // Two notices that differ only in time, which the report folds into one row with the count 2x
  // and the first time, t6.
  for (int i = 0; i < 2; ++i) {
    logread::LogNotice notice;
    notice.time = i == 0 ? "t6" : "t7";
    notice.priority = 'W';
    notice.text = "(WARNING) no socket";
    summary.notice(notice);
  }
  // text() flushes the stream first, so an empty result means that nothing was written, not that
  // it is still buffered.
  EXPECT_EQ(out.text(), "");
  EXPECT_TRUE(summary.end());
  EXPECT_EQ(out.text(),
            "Messages by channel\n"
            "  zu_ipsec          2  CMD_IPSECATTACH 1, RSP_IPSECATTACH 1\n"
            "  modem             1  CMD_DPD 1\n"
            "\n"
            "Commands and their answers\n"
            "  pid 100 zu_ipsec         ipsecattach      t1 -> t2     42 ms\n"
            "\n"
            "Commands without an answer in the log\n"
            "  pid 100 modem            t3  zudpd=1,30\n"
            "\n"
            "Messages that failed: none\n"
            "\n"
            "Entries the log dropped in the library's processes: none\n"
            "\n"
            "Lines that did not decode\n"
            "  capture.txt:4  no known keyword: zunothing=1\n"
            "  capture.txt:5  longer than a log entry: \n"
            "\n"
            "Warnings and errors of the library\n"
            "  W    2x  first t6  (WARNING) no socket\n");
}

TEST(SummarySink, SaysNoneForAnEmptyCapture) {
  MemoryStream out;
  SummarySink summary(out.file());
  EXPECT_TRUE(summary.end());
  EXPECT_EQ(out.text(),
            "Messages by channel: none\n\nCommands and their answers: none\n\nCommands without an answer in the log: "
            "none\n\nMessages that failed: none\n\nEntries the log dropped in the library's processes: none\n\n"
            "Lines that did not decode: none\n\nWarnings and errors of the library: none\n");
}

// A rotated set's next file goes on with its capture; another file is
// another capture, whose answers answer none of the first's commands.
TEST(SummarySink, PairsWithinACaptureAcrossItsFiles) {
  Messages messages;
  MemoryStream out;
  SummarySink summary(out.file());
  summary.segment({"radio.1", 1, 0, logread::SegmentStart::kFile});
  summary.message(messages.make("ipsecattach=1,0,3,0,\"e\",\"i\",0", 1, "t1", 10.0, 100, "zu_ipsec"));
  summary.message(messages.make("ipsecdpd=1,0,30", 2, "t2", 10.5, 100, "zu_ipsec"));
  // kNextFile keeps the open commands: the attach from radio.1 gets its answer here, 42 ms later,
  // although another command was sent in between.
  summary.segment({"radio", 1, 0, logread::SegmentStart::kNextFile});
  summary.message(messages.make("ipsecattach:ok", 1, "t3", 10.042, 100, "zu_ipsec", Direction::kIn));
  // kFile drops them: the ipsecdpd:ok below has the right pid, channel and keyword, but the
  // command from the first capture must stay unanswered.
  summary.segment({"other", 1, 0, logread::SegmentStart::kFile});
  summary.message(messages.make("ipsecdpd:ok", 1, "t4", 10.6, 100, "zu_ipsec", Direction::kIn));
  EXPECT_TRUE(summary.end());
  const std::string text = out.text();
  // The heading right before the row and the blank line right after it show that this is the only
  // pair.
  EXPECT_NE(text.find("Commands and their answers\n  pid 100 zu_ipsec         ipsecattach      t1 -> t3     42 ms\n\n"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("Commands without an answer in the log\n  pid 100 zu_ipsec         t2  ipsecdpd=1,0,30\n\n"),
            std::string::npos)
      << text;
}

// However long the capture, the lists keep their first rows and count the
// rest, and the latency figures cover every pair.
TEST(SummarySink, KeepsTheFirstRowsOfEachListAndEveryFigure) {
  // Three times what a list keeps, so each full list leaves 2 * kListed rows to be counted as
  // "more".
  constexpr size_t kMany = 3 * tool::SummaryBuilder::kListed;
  Messages messages;
  MemoryStream out;
  SummarySink summary(out.file());
  for (size_t i = 0; i < kMany; ++i) {
    const double at = static_cast<double>(i);
    summary.message(messages.make("ipsecattach=1,0,3,0,\"e\",\"i\",0", 4 * i + 1, "t", at, 100, "zu_ipsec"));
    // Odd rounds answer after 10 ms and even ones after 30 ms, which gives the least, the most and
    // a mean of 20 ms.
    summary.message(messages.make("ipsecattach:ok", 4 * i + 2, "t", at + (i % 2 ? 0.010 : 0.030), 100, "zu_ipsec",
                                  Direction::kIn));
    // Never answered, so each round adds a row to the unanswered commands; a repeat of the same
    // command does not replace the earlier one.
    summary.message(messages.make("zudpd=1,30", 4 * i + 3, "t", at));
    summary.message(messages.make("zunothing=1", 4 * i + 4, "t"));
  }
  EXPECT_TRUE(summary.end());
  const std::string text = out.text();
  const std::string more = std::to_string(kMany - tool::SummaryBuilder::kListed) + " more";
  for (const std::string &expected :
       {"  zu_ipsec        " + std::to_string(2 * kMany), "  ... and " + more + " pairs; all of them by endpoint and keyword:\n"
        "  pid 100 zu_ipsec         ipsecattach         " + std::to_string(kMany) +
        " pairs  10 ms least, 20 ms mean, 30 ms most\n",
        "  ... and " + more + " commands\n", "  ... and " + more + " lines\n"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " in\n" << text;
  // Three lists of kListed rows, and 19 other lines: 7 headings, 6 blank lines between the
  // sections, 2 channel rows, 3 "more" lines and the latency row. A list that kept growing would
  // break the count.
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 3 * tool::SummaryBuilder::kListed + 19) << text;
}

TEST(UnreadableReport, WritesALinePerUnreadableLineAndNothingElse) {
  Messages messages;
  MemoryStream out;
  tool::UnreadableReport report(out.file());
  // A readable message must leave no trace, which the comparison of the whole output below checks.
  report.message(messages.make("zudpd=1,30"));
  report.unreadable({Messages::kFile, 12, "longer than a log entry"});
  EXPECT_EQ(out.text(), "zu log: capture.txt:12: a line longer than a log entry, not read\n");
}

}  // namespace
}  // namespace zu::test
