// zu log's pictures of a capture, read back as a browser or a script reads
// them: the diagram by its data attributes, the HTML page in headless
// Chromium with its script run.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "run_tool.h"
#include "svg_render.h"
#include "sample_pids.h"
#include "temp_dir.h"

namespace zu::test {
namespace {

namespace fs = std::filesystem;

void write_file(const std::string &path, const std::string &text) { std::ofstream(path, std::ios::binary) << text; }

// A threadtime entry of the library's tag.
std::string entry(const std::string &time, int pid, int tid, const std::string &message, char priority = 'I') {
  char head[64];
  std::snprintf(head, sizeof head, "03-14 %s %5d %5d %c ", time.c_str(), pid, tid, priority);
  return head + std::string("[duri_va]: ") + message + "\n";
}

std::string modem_write(const std::string &time, int pid, const std::string &line) {
  const std::string n = std::to_string(line.size());
  return entry(time, pid, pid, "[MDLK][PS1:1] zu_mdlk_write end, ret:" + n + ", buf:[" + line + "](" + n + ")");
}

// The traffic line and the data line of one socket end, logged by the
// thread tid (by default the process's main thread).
std::string socket_end(const std::string &time, int pid, bool out, const std::string &socket, const std::string &line,
                       int tid = -1) {
  if (tid < 0) tid = pid;
  const std::string traffic = out ? "Tx to socket[" + socket + "]-fd:5, len:" : "Rx from socket[" + socket + "]-fd:6, len:";
  return entry(time, pid, tid, "[SKT][PS1:1] " + traffic + std::to_string(line.size() + 1)) +
         entry(time, pid, tid, "[SKT][PS1:1] Data:[" + line + "]");
}

// One message of a diagram as its <g class="msg"> says: "FROM>TO TYPE",
// with " failed" or " undirected" behind.
std::vector<std::string> messages_of(const std::string &svg) {
  static const std::regex kMessage(
      R"re(<g class="msg( failed)?" data-from="([^"]*)" data-to="([^"]*)" data-type="([^"]*)"( data-direction="unknown")?>)re");
  std::vector<std::string> messages;
  for (std::sregex_iterator it(svg.begin(), svg.end(), kMessage), end; it != end; ++it) {
    const std::smatch &m = *it;
    messages.push_back(m[2].str() + ">" + m[3].str() + " " + m[4].str() + (m[1].matched ? " failed" : "") +
                       (m[5].matched ? " undirected" : ""));
  }
  return messages;
}

std::vector<std::string> lanes_of(const std::string &svg) {
  static const std::regex kLane(R"re(data-lane="([^"]*)")re");
  std::vector<std::string> lanes;
  for (std::sregex_iterator it(svg.begin(), svg.end(), kLane), end; it != end; ++it) {
    if (std::find(lanes.begin(), lanes.end(), (*it)[1].str()) == lanes.end()) lanes.push_back((*it)[1].str());
  }
  return lanes;
}

// zu log --svg over the files; the text of the first page, "" on failure.
std::string diagram_of(const TempDir &dir, const std::vector<std::string> &files, std::vector<std::string> args = {}) {
  const std::string svg = dir.path() + "/diagram.svg";
  args.insert(args.begin(), {"log", "--svg", svg});
  args.insert(args.end(), files.begin(), files.end());
  const ToolRun run = run_tool(args);
  EXPECT_NE(run.status, 2) << run.err;
  return file_text(svg);
}

std::string log_file(const TempDir &dir, const std::string &name, const std::string &text) {
  const std::string path = dir.path() + "/" + name;
  write_file(path, text);
  return path;
}

size_t count_of(const std::string &text, const std::string &piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

TEST(LogDiagram, DrawsEachSocketMessageOnceFromSenderToReceiver) {
  TempDir dir;
  const std::vector<std::string> expected = {
      "pid $D>modem RSP_SIMIMSI",
      "pid $D>pid $I CMD_IPSECATTACH",
      "pid $I>pid $D RSP_IPSECATTACH",
      "pid $D>modem IND_PCSCF",
      "pid $D>modem RSP_ATTACH",
      "pid $D>pid $I CMD_IPSECDPD",
      "pid $D>modem RSP_DPD",
      // The receiver logged it first; the two sends after it failed.
      "pid $D>pid $I CMD_IPSECDETACH",
      "pid $D>socket zu_ipsec CMD_IPSECDETACH failed",
      "pid $D>socket zu_ipsec CMD_IPSECDETACH failed",
  };
  const SamplePids pids = sample_pids(ZU_SAMPLE_LOG);
  const std::string svg = diagram_of(dir, {ZU_SAMPLE_LOG});
  std::vector<std::string> messages = messages_of(svg);
  ASSERT_EQ(messages.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(messages[i], with_pids(expected[i], pids));
  EXPECT_EQ(lanes_of(svg), (std::vector<std::string>{"modem", "pid " + pids.daemon, "pid " + pids.ipsec,
                                                     "socket zu_ipsec"}));
  for (const char *label : {">RSP_IPSECATTACH ok \xC2\xB7 zu_ipsec<", ">RSP_SIMIMSI 1,0<",
                            ">\xE2\x9C\x97 send failed: CMD_IPSECDETACH \xC2\xB7 zu_ipsec<", "(WARNING) Tx to socket"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
}

// The lane's header: the text inside its <g class="lane" data-lane="NAME">.
std::string lane_header(const std::string &svg, const std::string &name) {
  const size_t at = svg.find("<g class=\"lane\" data-lane=\"" + name + "\">");
  if (at == std::string::npos) return "";
  const size_t text = svg.find("<text class=\"name\"", at);
  return svg.substr(svg.find('>', text) + 1, svg.find("</text>", text) - svg.find('>', text) - 1);
}

TEST(LogDiagram, NamesLanesWhereTheCaptureNamesTheProcess) {
  TempDir dir;
  // The activity manager names 1503 before its messages; the bug report's
  // process table names 1600 after them. Another file's 1503 is another
  // process.
  const std::string exchange = modem_write("09:26:53.010", 1503, "zudpd:1,0,30") +
                               socket_end("09:26:53.020", 1503, true, "zu_ipsec", "ipsecdpd=1,0,30") +
                               socket_end("09:26:53.021", 1600, false, "zu_ipsec", "ipsecdpd=1,0,30");
  const std::string named = log_file(
      dir, "a.txt",
      "------ SYSTEM LOG (logcat -v threadtime) ------\n"
      "03-14 09:26:53.000  1000  1100 I ActivityManager: Start proc 1503:com.example.imsd/1001 for service x\n" +
          exchange +
          "------ PROCESSES (ps -A) ------\n"
          "USER           PID  PPID     VSZ    RSS WCHAN            ADDR S NAME\n"
          "radio         1600     1 1 2 0 0 S /vendor/bin/ipsecd\n");
  const std::string other = log_file(dir, "b.txt", exchange);
  const std::string svg = diagram_of(dir, {named, other});
  const std::string a = " \xC2\xB7 a.txt", b = " \xC2\xB7 b.txt";
  // Scripts read the lanes by pid as before.
  EXPECT_EQ(messages_of(svg), (std::vector<std::string>{"pid 1503" + a + ">modem" + a + " RSP_DPD",
                                                        "pid 1503" + a + ">pid 1600" + a + " CMD_IPSECDPD",
                                                        "pid 1503" + b + ">modem" + b + " RSP_DPD",
                                                        "pid 1503" + b + ">pid 1600" + b + " CMD_IPSECDPD"}));
  EXPECT_EQ(lane_header(svg, "pid 1503" + a), "pid 1503 com.example.imsd" + a);
  EXPECT_EQ(lane_header(svg, "pid 1600" + a), "pid 1600 ipsecd" + a);
  EXPECT_EQ(lane_header(svg, "pid 1503" + b), "pid 1503" + b);

  // The report and JSON give the name where it was known at the message.
  const std::string html = dir.path() + "/report.html";
  ASSERT_NE(run_tool({"log", "--html", html, named}).status, 2);
  EXPECT_EQ(count_of(file_text(html), "<td>1503 com.example.imsd</td>"), 2u);
  const ToolRun json = run_tool({"log", "--json", named});
  EXPECT_EQ(count_of(json.out, "\"pid\":1503,\"tid\":1503,\"process\":\"com.example.imsd\","), 2u) << json.out;
  EXPECT_EQ(count_of(json.out, "\"process\""), 2u);
}

TEST(LogDiagram, DrawsMaskedMessagesWithoutDirection) {
  TempDir dir;
  const std::string svg = diagram_of(dir, {ZU_SAMPLE_RELEASE_LOG});
  const std::vector<std::string> messages = messages_of(svg);
  ASSERT_FALSE(messages.empty());
  size_t undirected = 0;
  for (const std::string &message : messages) undirected += message.ends_with(" undirected");
  EXPECT_GT(undirected, 0u);
  for (const std::string &lane : lanes_of(svg)) EXPECT_EQ(lane.find("unknown"), std::string::npos) << lane;
}

// Ends that do not meet: too far apart in time, from the same thread, or in
// different files; an end of each kind goes to the socket's stub.
TEST(LogDiagram, PairsOnlyEndsThatCanBeOneMessage) {
  TempDir dir;
  const std::string a = log_file(dir, "a.txt",
                                 socket_end("09:00:00.000", 10, true, "s", "ipsecdpd=1,0,30") +
                                     socket_end("09:00:05.000", 20, false, "s", "ipsecdpd=1,0,30") +
                                     socket_end("09:00:06.000", 10, true, "s", "ipsecdpd=1,0,31") +
                                     socket_end("09:00:06.000", 10, false, "s", "ipsecdpd=1,0,31") +
                                     socket_end("09:00:07.000", 10, true, "s", "ipsecdpd=1,0,32"));
  const std::string b = log_file(dir, "b.txt", socket_end("09:00:07.001", 20, false, "s", "ipsecdpd=1,0,32"));
  const std::string svg = diagram_of(dir, {a, b});
  EXPECT_EQ(messages_of(svg), (std::vector<std::string>{
                                  "pid 10 \xC2\xB7 a.txt>socket s \xC2\xB7 a.txt CMD_IPSECDPD",
                                  "socket s \xC2\xB7 a.txt>pid 20 \xC2\xB7 a.txt CMD_IPSECDPD",
                                  "pid 10 \xC2\xB7 a.txt>socket s \xC2\xB7 a.txt CMD_IPSECDPD",
                                  "socket s \xC2\xB7 a.txt>pid 10 \xC2\xB7 a.txt CMD_IPSECDPD",
                                  "pid 10 \xC2\xB7 a.txt>socket s \xC2\xB7 a.txt CMD_IPSECDPD",
                                  "socket s \xC2\xB7 b.txt>pid 20 \xC2\xB7 b.txt CMD_IPSECDPD",
                              }));
  // Each file begins with a band.
  EXPECT_NE(svg.find(">file " + a + "<"), std::string::npos);
  EXPECT_NE(svg.find(">file " + b + "<"), std::string::npos);
}

// The ends of one message meet between two threads of one process, but not
// across a new segment of the log, nor when the library said the send failed.
TEST(LogDiagram, PairsEndsWithinASegmentOfSendsThatWentOut) {
  const std::string dpd = "ipsecdpd=1,0,30";
  const std::string restart = "--------- beginning of main\n";
  const std::string failed =
      entry("09:00:00.001", 10, 10, "[SKT][PS1:1] (WARNING) Tx to socket[s]-fd:5 failed, length should be 16, rtn: -1", 'W');
  struct PairCase {
    const char *name;
    std::string log;
    std::vector<std::string> messages;
  };
  const std::vector<PairCase> cases = {
      {"two threads of one process",
       socket_end("09:00:00.000", 10, true, "s", dpd, 11) + socket_end("09:00:00.001", 10, false, "s", dpd, 12),
       {"pid 10>pid 10 CMD_IPSECDPD"}},
      {"a log begun anew between the ends",
       restart + socket_end("09:00:00.000", 10, true, "s", dpd) + restart +
           socket_end("09:00:00.001", 20, false, "s", dpd),
       {"pid 10>socket s CMD_IPSECDPD", "socket s>pid 20 CMD_IPSECDPD"}},
      {"a send the library said failed",
       socket_end("09:00:00.000", 10, true, "s", dpd) + failed + socket_end("09:00:00.002", 20, false, "s", dpd),
       {"pid 10>socket s CMD_IPSECDPD failed", "socket s>pid 20 CMD_IPSECDPD"}},
  };
  for (const PairCase &c : cases) {
    TempDir dir;
    EXPECT_EQ(messages_of(diagram_of(dir, {log_file(dir, "pairs.txt", c.log)})), c.messages) << c.name;
  }
}

// Lanes in the order they first appear would make the busiest arrows cross
// two lanes; the modem stays at the left.
TEST(LogDiagram, OrdersLanesToKeepArrowsShort) {
  TempDir dir;
  std::string text = socket_end("09:00:00.000", 30, true, "s", "ipsecdpd=1,0,30") +
                     socket_end("09:00:00.001", 10, false, "s", "ipsecdpd=1,0,30") +
                     modem_write("09:00:00.002", 10, "zudpd:1,0,30");
  for (int i = 0; i < 5; ++i) {
    const std::string line = "ipsecdetach=1,0," + std::to_string(i);
    text += socket_end("09:00:01.000", 20, true, "t", line) + socket_end("09:00:01.001", 30, false, "t", line);
  }
  EXPECT_EQ(lanes_of(diagram_of(dir, {log_file(dir, "order.txt", text)})),
            (std::vector<std::string>{"modem", "pid 10", "pid 30", "pid 20"}));
}

TEST(LogDiagram, SaysWhatCouldNotBeDecodedAndWhatAnAnswerSays) {
  TempDir dir;
  const std::string text = modem_write("09:00:00.000", 10, "xyzzy=1") + modem_write("09:00:00.001", 10, "ipsecattach:fail") +
                           modem_write("09:00:00.002", 10, "ipsecdetach:err 7") +
                           entry("09:00:00.003", 10, 10, "[SKT][PS1:1] (WARNING) Rx from socket[s]-fd:6 failed ... !!!", 'W');
  const std::string svg = diagram_of(dir, {log_file(dir, "odd.txt", text)});
  EXPECT_EQ(messages_of(svg), (std::vector<std::string>{"pid 10>modem (not decoded)", "pid 10>modem RSP_IPSECATTACH",
                                                        "pid 10>modem RSP_IPSECDETACH"}));
  for (const char *label : {">not decoded: xyzzy=1<", ">RSP_IPSECATTACH fail<", ">RSP_IPSECDETACH fail<",
                            "\xE2\x9A\xA0 W (WARNING) Rx from socket[s]-fd:6 failed"})
    EXPECT_NE(svg.find(label), std::string::npos) << label;
}

// A long capture: numbered pages next to the file named, linked to each
// other, none near the limit of what a browser draws at ease.
TEST(LogDiagram, SplitsALongCaptureIntoLinkedPages) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 2500; ++i) {
    char time[16];
    std::snprintf(time, sizeof time, "09:%02d:%02d.%03d", i / 60000, i / 1000 % 60, i % 1000);
    text += modem_write(time, 100 + i % 3, "zuattach:1,\"" + std::string(200, 'x') + "\",3,0");
  }
  const std::string first = diagram_of(dir, {log_file(dir, "long.txt", text)});
  size_t messages = 0;
  for (const char *name : {"diagram.svg", "diagram-2.svg", "diagram-3.svg"}) {
    const std::string path = dir.path() + "/" + name;
    ASSERT_TRUE(fs::exists(path)) << name;
    EXPECT_LT(fs::file_size(path), 2u << 20) << name;
    messages += messages_of(file_text(path)).size();
  }
  EXPECT_FALSE(fs::exists(dir.path() + "/diagram-4.svg"));
  EXPECT_EQ(messages, 2500u);
  EXPECT_NE(first.find("href=\"diagram-2.svg\""), std::string::npos);
  EXPECT_NE(first.find("messages 1\xE2\x80\x93" "1000 of 2500 \xC2\xB7 page 1 of 3"), std::string::npos);
  EXPECT_NE(file_text(dir.path() + "/diagram-3.svg").find("href=\"diagram-2.svg\""), std::string::npos);
}

// Texts as long as a log line can hold, in rows of their own and in lane
// names: the pages hold fewer rows, and none grows past what a browser
// draws at ease.
TEST(LogDiagram, KeepsEveryPageSmallWhateverItsTexts) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 1500; ++i) {
    const std::string socket = "s" + std::to_string(i % 40) + std::string(100, '&');
    text += entry("09:00:00.000", 10, 10, "[SKT][PS1:1] (WARNING) Rx from socket[x]-fd:6 failed " + std::string(3000, '"'),
                  'W') +
            socket_end("09:00:00.000", 100 + i % 50, true, socket, "ipsecdpd=1,0," + std::string(400, '<'));
  }
  diagram_of(dir, {log_file(dir, "long.txt", text)});
  size_t messages = 0, notes = 0, pages = 0;
  for (const auto &file : fs::directory_iterator(dir.path())) {
    if (file.path().extension() != ".svg") continue;
    ++pages;
    EXPECT_LT(fs::file_size(file.path()), 2u << 20) << file.path();
    const std::string svg = file_text(file.path());
    messages += messages_of(svg).size();
    notes += count_of(svg, "<g class=\"note\">");
  }
  EXPECT_GT(pages, 3u);
  EXPECT_EQ(messages, 1500u);
  EXPECT_EQ(notes, 1500u);
}

// The sample diagram and page that the README shows are the ones zu log
// writes today. It names the capture as scripts/capture-samples.sh does,
// from the top of the tree.
TEST(LogDiagram, SampleDiagramAndPageAreCurrent) {
  TempDir dir;
  const std::string command = std::string("cd ") + ZU_SOURCE_DIR + " && " + ZU_TOOL_PATH + " log --svg " + dir.path() +
                              "/logcat.svg --html " + dir.path() + "/logcat.html examples/logcat.txt > /dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  for (const char *name : {"logcat.svg", "logcat.html"}) {
    EXPECT_EQ(file_text(dir.path() + "/" + name), file_text(std::string(ZU_SOURCE_DIR) + "/examples/" + name))
        << "make samples writes examples/" << name << " anew";
  }
}

// The page as Chromium leaves it after its script ran, asked by the
// fragment to filter and to show a row.
std::string page_after_script(const TempDir &dir, const std::string &html, const std::string &fragment) {
  std::string dom, error;
  EXPECT_TRUE(dump_dom("file://" + html + "#" + fragment, dir.path(), dom, error)) << error;
  return dom;
}


TEST(LogHtml, FiltersRowsAndShowsAMessageWithItsAnswer) {
  TempDir dir;
  const std::string html = dir.path() + "/report.html";
  const ToolRun run = run_tool({"log", "--html", html, ZU_SAMPLE_LOG});
  ASSERT_EQ(run.status, 0) << run.err;
  const std::string page = file_text(html);
  // Self-contained: nothing to fetch.
  for (const char *fetch : {" src=", "<link", "http://", "https://", "@import", "url(http"})
    EXPECT_EQ(page.find(fetch), std::string::npos) << fetch;
  EXPECT_EQ(count_of(page, "<tr class=\"msg"), 14u);
  EXPECT_NE(page.find("Commands and their answers"), std::string::npos);
  EXPECT_EQ(count_of(page, "<g class=\"msg"), 10u);

  const std::string all = page_after_script(dir, html, "");
  EXPECT_EQ(count_of(all, "<tr class=\"msg"), 14u);
  EXPECT_EQ(count_of(all, "<tr class=\"msg") - count_of(all, "<tr class=\"msg failed\""), 12u);
  EXPECT_EQ(count_of(all, " hidden=\"\">"), 1u) << "only the detail box is hidden";
  EXPECT_NE(all.find("14 of 14 messages shown"), std::string::npos);

  // RSP_* and the offload daemon: RSP_IPSECATTACH in, RSP_SIMIMSI, RSP_ATTACH, RSP_DPD.
  const std::string filtered = page_after_script(dir, html, with_pids("type=RSP_*&pid=$D&show=2", sample_pids(ZU_SAMPLE_LOG)));
  EXPECT_NE(filtered.find("4 of 14 messages shown"), std::string::npos);
  static const std::regex kShownRow(R"re(<tr class="msg[^"]*" id="m(\d+)"(?![^>]*hidden))re");
  std::vector<std::string> shown;
  for (std::sregex_iterator it(filtered.begin(), filtered.end(), kShownRow), end; it != end; ++it)
    shown.push_back((*it)[1].str());
  EXPECT_EQ(shown, (std::vector<std::string>{"1", "5", "7", "10"}));
  // Row 2 was clicked: its fields, and its answer, row 5.
  const size_t detail = filtered.find("<div id=\"detail\">");
  ASSERT_NE(detail, std::string::npos) << filtered.substr(0, 4000);
  const std::string box = filtered.substr(detail, filtered.find("</div>", filtered.rfind("its answer")) - detail);
  for (const char *text : {"message #2: CMD_IPSECATTACH at 03-14 09:26:53.0", "<td>p5</td><td>epdg.example.net</td>",
                           "its answer #5: RSP_IPSECATTACH", "ipsecattach:ok"})
    EXPECT_NE(box.find(text), std::string::npos) << text << " in\n" << box;
  EXPECT_NE(filtered.find("class=\"msg selected\" id=\"m2\""), std::string::npos);
}

TEST(LogHtml, SaysWhenACommandHasNoAnswerAndWhenASendFailed) {
  TempDir dir;
  const std::string html = dir.path() + "/report.html";
  ASSERT_EQ(run_tool({"log", "--html", html, ZU_SAMPLE_LOG}).status, 0);
  const std::string page = page_after_script(dir, html, "show=8");
  EXPECT_NE(page.find("message #8: CMD_IPSECDPD"), std::string::npos);
  EXPECT_NE(page.find("No answer in the log."), std::string::npos);
  // The last two of the three sends of CMD_IPSECDETACH failed.
  EXPECT_EQ(count_of(page, "<tr class=\"msg failed\""), 2u);
  EXPECT_NE(page.find("<tr class=\"msg failed\" id=\"m13\""), std::string::npos);
  const std::string failed = page_after_script(dir, html, "show=14");
  EXPECT_NE(failed.find("<td>failed</td><td>(WARNING) Tx to socket[zu_ipsec]-fd:5 failed"), std::string::npos);
}

TEST(LogHtml, ReportsAPageThatCannotBeWritten) {
  const ToolRun run = run_tool({"log", "--html", "/nonexistent-dir/report.html", ZU_SAMPLE_LOG});
  EXPECT_EQ(run.status, 1);
  EXPECT_NE(run.err.find("/nonexistent-dir/report.html"), std::string::npos) << run.err;
}

}  // namespace
}  // namespace zu::test
