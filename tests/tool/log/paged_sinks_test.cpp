// zu log's paged outputs in process: the diagram and the HTML report, fed
// records made by hand, their pages written to memory.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "log_html.h"
#include "log_sequence.h"
#include "sink_fixtures.h"

namespace zu::test {
namespace {

using logread::Direction;
using tool::DiagramSink;
using tool::HtmlSink;

// A command from pid 100 to pid 200 on a socket, both ends logged, and its
// answer back: two arrows.
void feed_exchange(logread::LogSink &sink, Messages &messages) {
  // The segment comes first, as it names the file that the records after it belong to.
  sink.segment({Messages::kFile, 1, 0, logread::SegmentStart::kFile});
  // Only pid 200 gets a name, so the tests can look for "pid 200 imsd" in a label while pid 100
  // stays a bare number.
  sink.process_name({Messages::kFile, 1, 0, 200, "imsd"});
  const std::string command = "ipsecattach=1,0,3,0,\"e\",\"i\",0";
  // Sending and receipt carry the same text, channel and time and differ in pid and direction.
  // That lets the diagram join them into one arrow, while the report still gives each its own row:
  // four messages, two arrows, four rows.
  sink.message(messages.make(command, 2, "t2", 1.0, 100, "zu_ipsec", Direction::kOut));
  sink.message(messages.make(command, 3, "t3", 1.0, 200, "zu_ipsec", Direction::kIn));
  sink.message(messages.make("ipsecattach:ok", 4, "t4", 1.1, 200, "zu_ipsec", Direction::kOut));
  sink.message(messages.make("ipsecattach:ok", 5, "t5", 1.1, 100, "zu_ipsec", Direction::kIn));
}

TEST(DiagramSink, DrawsTheMessagesBetweenTheirLanesAtTheEnd) {
  Messages messages;
  MemoryPages pages("out/diagram.svg");
  DiagramSink diagram(pages);
  feed_exchange(diagram, messages);
  // No page may exist before end(): the messages are held until then.
  EXPECT_TRUE(pages.pages().empty());
  ASSERT_TRUE(diagram.end());
  // Stops the test here if no page came, since the checks below read page 0.
  ASSERT_EQ(pages.pages().size(), 1u);
  const std::string &svg = pages.pages().at(0);
  EXPECT_TRUE(svg.starts_with("<?xml")) << svg;
  EXPECT_EQ(count_of(svg, "<g class=\"msg\""), 2u) << svg;
  // The data attributes carry the bare pid even where the process has a name; the name shows up in
  // the lane's label, checked below.
  EXPECT_EQ(count_of(svg, "data-from=\"pid 100\" data-to=\"pid 200\" data-type=\"CMD_IPSECATTACH\""), 1u) << svg;
  EXPECT_EQ(count_of(svg, "data-from=\"pid 200\" data-to=\"pid 100\" data-type=\"RSP_IPSECATTACH\""), 1u) << svg;
  EXPECT_NE(svg.find("pid 200 imsd"), std::string::npos) << svg;
  EXPECT_EQ(svg.find("next page"), std::string::npos) << svg;
}

// Feeds one message more than kPageRows, so the first page is full and exactly one message is left
// for the second. Links use the file name alone, without "out/", and the second page's name is the
// first's with "-2" before the extension.
TEST(DiagramSink, PagesALongDiagramAndLinksThePages) {
  Messages messages;
  MemoryPages pages("out/diagram.svg");
  DiagramSink diagram(pages);
  for (size_t i = 0; i < DiagramSink::kPageRows + 1; ++i) diagram.message(messages.make("zudpd=1,30", i + 1));
  ASSERT_TRUE(diagram.end());
  ASSERT_EQ(pages.pages().size(), 2u);
  EXPECT_NE(pages.pages().at(0).find("href=\"diagram-2.svg\""), std::string::npos);
  EXPECT_NE(pages.pages().at(1).find("href=\"diagram.svg\""), std::string::npos);
  EXPECT_EQ(count_of(pages.pages().at(1), "<g class=\"msg\""), 1u);
}

TEST(DiagramSink, FailsWhenAPageCannotBeOpened) {
  Messages messages;
  // The set holds the indexes, from zero, of the pages that refuse to open; here the first.
  MemoryPages pages("out/diagram.svg", {0});
  DiagramSink diagram(pages);
  diagram.message(messages.make("zudpd=1,30"));
  // message() returns nothing, so a page that fails to open can be reported only through the
  // result of end().
  EXPECT_FALSE(diagram.end());
}

// The pairs checked here use the report's own numbering, from 1 in the order fed, not the log's
// line numbers 2 to 5. Pid 200 takes the command as 2 and answers as 3; pid 100 sent it as 1 and
// gets the answer as 4. Answer 3 comes before 4, hence "2 3" ahead of "1 4".
TEST(HtmlSink, WritesARowPerMessageThenTheSummaryAndTheDiagram) {
  Messages messages;
  MemoryPages pages("out/report.html");
  HtmlSink html(pages);
  feed_exchange(html, messages);
  ASSERT_TRUE(html.end());
  ASSERT_EQ(pages.pages().size(), 1u);
  const std::string &page = pages.pages().at(0);
  EXPECT_TRUE(page.starts_with("<!DOCTYPE html>")) << page;
  EXPECT_EQ(count_of(page, "<tr class=\"msg\""), 4u) << page;
  EXPECT_NE(page.find("data-type=\"CMD_IPSECATTACH\" data-pid=\"100\" data-channel=\"zu_ipsec\""), std::string::npos)
      << page;
  EXPECT_NE(page.find("pid 200 imsd"), std::string::npos) << page;
  EXPECT_NE(page.find("4 messages from capture.txt"), std::string::npos) << page;
  // The summary, its pairs in the order of their answers.
  EXPECT_NE(page.find("Commands and their answers\n  pid 200 zu_ipsec"), std::string::npos) << page;
  // Each command with its answer, by the messages' numbers, in the order
  // of the answers.
  EXPECT_NE(page.find("<script id=\"pairs\" type=\"text/plain\">2 3\n1 4\n</script>"), std::string::npos) << page;
  // The diagram is drawn inside the page itself, so the report stays a single file.
  EXPECT_EQ(count_of(page, "<svg"), 1u) << page;
  EXPECT_TRUE(page.ends_with("</html>\n")) << page;
}

// A drop of the log: a break on its process's lane in the diagram, a row
// of the report's table where it came (before any message, too), and a
// line of the summary.
TEST(PagedSinks, ShowADropWhereItCame) {
  // Both sinks are fed by the same function, so the diagram and the report are checked against
  // identical records.
  auto feed = [](logread::LogSink &sink, Messages &messages) {
    sink.segment({Messages::kFile, 1, 0, logread::SegmentStart::kFile});
    logread::LogDropped drop;
    drop.file = Messages::kFile;
    drop.line_number = 1;
    drop.time = "t1";
    drop.pid = 100;
    drop.process = "zud";
    drop.count = 12;
    drop.why = "expire";
    sink.dropped(drop);
    sink.message(messages.make("zudpd=1,30", 2, "t2", 1.0, 100));
    // Only the line number changes; time, pid, count and reason stay. The two rows can thus be
    // told apart by "capture.txt:1" and "capture.txt:3" alone.
    drop.line_number = 3;
    sink.dropped(drop);
  };
  Messages messages;
  MemoryPages svg_pages("out/diagram.svg"), html_pages("out/report.html");
  DiagramSink diagram(svg_pages);
  HtmlSink html(html_pages);
  feed(diagram, messages);
  feed(html, messages);
  ASSERT_TRUE(diagram.end());
  ASSERT_TRUE(html.end());
  const std::string &svg = svg_pages.pages().at(0);
  EXPECT_EQ(count_of(svg, "<g class=\"drop\" data-lane=\"pid 100\"><title>t1 pid 100: the log dropped 12 entries "
                          "(expire)\ncapture.txt:1</title>"),
            1u)
      << svg;
  EXPECT_EQ(count_of(svg, "<g class=\"drop\""), 2u) << svg;
  // A drop has a class of its own and must not be drawn as a note as well.
  EXPECT_EQ(count_of(svg, "<g class=\"note\""), 0u) << svg;
  const std::string &page = html_pages.pages().at(0);
  const std::string row = "<tr class=\"drop\"><td class=\"n\"></td><td>t1</td><td>capture.txt:LINE</td><td>100 zud</td>"
                          "<td colspan=\"4\">the log dropped 12 entries here (expire)</td></tr>\n";
  // The row is the text searched and LINE the pattern, so the parentheses in the row need no
  // escaping.
  auto at_line = [&](const char *line) { return std::regex_replace(row, std::regex("LINE"), line); };
  const size_t first = page.find(at_line("1")), message = page.find("<tr class=\"msg\""),
               second = page.find(at_line("3"));
  // npos is the largest size_t, so the comparisons alone don't prove all three were found. A
  // missing message row fails the second one, as nothing exceeds npos, but a missing second drop
  // would pass it, which is why that one is checked separately.
  ASSERT_NE(first, std::string::npos) << page;
  EXPECT_LT(first, message);
  EXPECT_LT(message, second);
  EXPECT_NE(second, std::string::npos);
  // The line gives the 12 entries of one drop, not 24 for both together, and the apostrophe of the
  // heading is escaped.
  EXPECT_NE(page.find("Entries the log dropped in the library&apos;s processes\n  pid 100 zud  12 entries (expire)"),
            std::string::npos)
      << page;
}

// The report pairs as the summary does: within a capture, across its
// files, and never across captures.
TEST(HtmlSink, PairsWithinACaptureAcrossItsFiles) {
  // Messages 1 and 2 pair although a new file starts between them, because kNextFile continues the
  // capture. Command 3 is still open when kFile starts another capture, so answer 4 must not take
  // it. The expected text runs up to the closing script tag, so an extra "3 4" line would fail the
  // test.
  Messages messages;
  MemoryPages pages("out/report.html");
  HtmlSink html(pages);
  const std::string command = "ipsecattach=1,0,3,0,\"e\",\"i\",0";
  html.segment({"radio.1", 1, 0, logread::SegmentStart::kFile});
  html.message(messages.make(command, 1, "t1", 1.0, 100, "zu_ipsec"));
  html.segment({"radio", 1, 0, logread::SegmentStart::kNextFile});
  html.message(messages.make("ipsecattach:ok", 1, "t2", 1.1, 100, "zu_ipsec", Direction::kIn));
  html.message(messages.make(command, 2, "t3", 1.2, 100, "zu_ipsec"));
  html.segment({"other", 1, 0, logread::SegmentStart::kFile});
  html.message(messages.make("ipsecattach:ok", 1, "t4", 1.3, 100, "zu_ipsec", Direction::kIn));
  ASSERT_TRUE(html.end());
  const std::string &page = pages.pages().at(0);
  EXPECT_NE(page.find("<script id=\"pairs\" type=\"text/plain\">1 2\n</script>"), std::string::npos) << page;
}

TEST(HtmlSink, PagesALongReportAndFailsWhenAPageCannotBeOpened) {
  for (bool refused : {false, true}) {
    SCOPED_TRACE(refused ? "the second page refused" : "both pages");
    Messages messages;
    // Index 1 is the second page, so the first one opens and the failure comes partway through the
    // report.
    MemoryPages pages("out/report.html", refused ? std::set<size_t>{1} : std::set<size_t>{});
    HtmlSink html(pages);
    for (size_t i = 0; i < HtmlSink::kPageMessages + 1; ++i) html.message(messages.make("zudpd=1,30", i + 1));
    // One refused page is enough to make end() false, even though the first page could be opened.
    EXPECT_EQ(html.end(), !refused);
    if (refused) continue;
    ASSERT_EQ(pages.pages().size(), 2u);
    EXPECT_EQ(count_of(pages.pages().at(0), "<tr class=\"msg\""), HtmlSink::kPageMessages);
    EXPECT_EQ(count_of(pages.pages().at(1), "<tr class=\"msg\""), 1u);
    // The first page lists every page of the report, itself included, by file name without the
    // directory.
    EXPECT_NE(pages.pages().at(0).find("data-pages=\"report.html report-2.html\""), std::string::npos);
    EXPECT_NE(pages.pages().at(1).find("On <a href=\"report.html\">the first page</a>"), std::string::npos);
  }
}

}  // namespace
}  // namespace zu::test
