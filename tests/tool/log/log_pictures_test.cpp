// zu log's diagram and page in process: log text read through LogStream
// into the sinks of --svg and --html, the pages written into a folder.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "log_html.h"
#include "log_sequence.h"
#include "stream.h"
#include "temp_dir.h"

namespace zu::tool {
namespace {

std::string library_line(const std::string &time, char priority, const std::string &message) {
  return "03-14 " + time + "  1234  1240 " + priority + " [duri_va]: " + message + "\n";
}

// Reads text into sink as one file named capture.txt, and ends the sink.
bool read_into(logread::LogSink &sink, const std::string &text) {
  {
    logread::LogReader reader(sink, "capture.txt");
    logread::LogStream stream(reader);
    stream.write(text);
    stream.end();
  }
  return sink.end();
}

size_t count_of(const std::string &text, const std::string &piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

// A capture that makes rows but no message has no lane for any row.
TEST(LogPicturesWithoutLanes, DrawTheRowsOfACaptureWithoutMessages) {
  const std::string hello = "[SKT][PS1:1] hello";
  const struct {
    const char *name;
    std::string text;
    size_t bands, notes;
  } cases[] = {
      {"one warning of the library", library_line("09:26:53.010", 'W', "[SKT] (WARNING) no socket"), 0, 1},
      {"the clock stepping back",
       library_line("09:26:53.010", 'I', hello) + library_line("09:20:53.010", 'I', hello), 1, 0},
      {"a line between two dividers",
       "--------- beginning of main\n" + library_line("09:26:53.010", 'I', hello) + "--------- beginning of main\n",
       1, 0},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    test::TempDir dir;
    ASSERT_FALSE(dir.path().empty());
    FilePages diagram_pages(dir.path() + "/diagram.svg");
    DiagramSink diagram(diagram_pages);
    ASSERT_TRUE(read_into(diagram, c.text));
    const std::string svg = test::file_text(dir.path() + "/diagram.svg");
    EXPECT_EQ(count_of(svg, "data-lane="), 0u) << svg;
    EXPECT_EQ(count_of(svg, "<g class=\"band\">"), c.bands) << svg;
    EXPECT_EQ(count_of(svg, "<g class=\"note\">"), c.notes) << svg;
    EXPECT_NE(svg.find("</svg>"), std::string::npos) << svg;

    FilePages report_pages(dir.path() + "/report.html");
    HtmlSink html(report_pages);
    ASSERT_TRUE(read_into(html, c.text));
    const std::string page = test::file_text(dir.path() + "/report.html");
    EXPECT_EQ(count_of(page, "<g class=\"band\">"), c.bands);
    EXPECT_EQ(count_of(page, "<g class=\"note\">"), c.notes);
    EXPECT_NE(page.find("</html>"), std::string::npos);
  }
}

}  // namespace
}  // namespace zu::tool
