// zu log over real logcat text: the library's own lines, formatted by
// liblog's logcat formatter, either from zu_capture's full exchange or from
// library calls made here.
#include <android/log.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <fstream>
#include <nlohmann/json.hpp>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "logcat_format.h"
#include "run_tool.h"
#include "support/emulation.h"
#include "support/properties.h"
#include "support/sanitizers.h"
#include "zu/zu.hpp"

namespace zu::test {
namespace {

using Json = nlohmann::json;

// A file that cannot be opened gives an empty string rather than an error, so a caller notices it
// only through what it expects to find in the text.
std::string read_file(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Json::parse throws on a line that is not JSON, and the test then fails there instead of going on
// with fewer objects.
std::vector<Json> json_lines(const std::string &text) {
  std::vector<Json> objects;
  for (const std::string &line : lines_of(text)) objects.push_back(Json::parse(line));
  return objects;
}

// The process id keeps test programs that run side by side off each other's files and sockets.
// Within one process the same stem gives the same name, and the layout test relies on this to know
// the socket name that capture passed on.
std::string unique(const std::string &stem) { return stem + "." + std::to_string(getpid()); }

// The text of one zu_capture run: shell words after the program, with its
// standard output (or, for the host's own layout, standard error) kept.
std::string capture(const std::string &args, bool from_stderr = false) {
  std::string path = testing::TempDir() + unique("zu_capture") + ".txt";
  std::string command = std::string(ZU_CAPTURE_PATH) + " --socket " + unique("zu_log_test") + " " + args +
                        (from_stderr ? " 2>" : " >") + path;
  // This has to be an EXPECT, since ASSERT returns without a value and cannot stand in a function
  // that returns a string. After a failed run the text read below is still returned.
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  std::string text = read_file(path);
  std::remove(path.c_str());
  return text;
}

// What zu log --json gives for text.
struct LogRun {
  int status;
  std::vector<Json> messages;
  std::string err;
};

// The text goes in on standard input, which is why the tests that look at places and errors expect
// "-" as the file name.
LogRun zu_log_json(const std::string &text) {
  ToolRun run = run_tool({"log", "--json"}, text);
  return {run.status, json_lines(run.out), run.err};
}

// One message as the exchange defines it, whatever the layout shows.
std::string essence(const Json &m) {
  // The dump keeps the JSON quotes, so a null channel reads null and differs from a channel whose
  // name is "null". An undecoded message has no name key and shows "?". Channel, direction and
  // line must be present, because operator[] on a const object does not allow a missing key.
  return m["channel"].dump() + " " + m["direction"].dump() + " " + m.value("name", "?") + " " + m["line"].dump();
}

struct Layout {
  const char *name;
  std::string args;
  bool from_stderr;
  bool shows_time;
  bool shows_tid;
};

// The messages of a capture, in an order that does not depend on how the
// lines of the two processes interleaved.
std::vector<std::string> essences(const std::vector<Json> &messages) {
  // Sorting keeps duplicates, so comparing two of these lists also compares how often each message
  // occurs.
  std::vector<std::string> found;
  for (const Json &m : messages) found.push_back(essence(m));
  std::sort(found.begin(), found.end());
  return found;
}

TEST(ToolLog, FindsTheExchangeInEveryLayout) {
  // The default layout serves as the measure for all the others. Its size, its first entry and its
  // count of incoming socket messages are pinned first, because otherwise two equally wrong or
  // empty lists would compare equal below.
  std::vector<std::string> reference = essences(zu_log_json(capture("")).messages);
  ASSERT_EQ(reference.size(), 14u);
  EXPECT_EQ(reference[0], R"("modem" "out" IND_PCSCF "+zupcscf:1,\"ims\",0,2,1,\"2001:db8::1\",\"2001:db8::2\",\"198.51.100.7\"")");
  // The channel is compared in its dumped form, so the name needs its quotes here too.
  std::string socket = "\"" + unique("zu_log_test") + "\"";
  EXPECT_EQ(std::count_if(reference.begin(), reference.end(),
                          [&](const std::string &e) { return e.starts_with(socket + " \"in\" "); }),
            4);

  const Layout layouts[] = {
      {"threadtime", "-v threadtime", false, true, true},
      {"brief", "-v brief", false, false, false},
      {"time", "-v time", false, true, false},
      {"long", "-v long", false, true, true},
      {"threadtime uid", "-v uid", false, true, true},
      {"threadtime year usec", "-v year -v usec", false, true, true},
      {"threadtime epoch", "-v epoch", false, true, true},
      {"threadtime nsec zone", "-v nsec -v zone", false, true, true},
      {"time printable uid", "-v time -v printable -v uid", false, true, false},
      {"brief uid", "-v brief -v uid", false, false, false},
      {"long uid epoch", "-v long -v uid -v epoch", false, true, true},
      {"bug report system log", "--bugreport", false, true, true},
      {"host liblog on stderr", "--stderr", true, true, true},
  };
  for (const Layout &layout : layouts) {
    SCOPED_TRACE(layout.name);
    std::string text = capture(layout.args, layout.from_stderr);
    LogRun run = zu_log_json(text);
    EXPECT_EQ(run.status, 0) << run.err;
    // Every layout shows a pid, but not every one shows a time or thread id. Comparing the JSON
    // type with the flag fails in both directions: when a shown value is lost and when a value is
    // made up for a layout such as brief that has none.
    for (const Json &m : run.messages) {
      EXPECT_TRUE(m["pid"].is_number()) << m;
      EXPECT_EQ(m["time"].is_string(), layout.shows_time) << m;
      EXPECT_EQ(m["tid"].is_number(), layout.shows_tid) << m;
      EXPECT_EQ(m["masked"], false);
    }
    EXPECT_EQ(essences(run.messages), reference);
    // The time between command and answer, wherever the layout shows times.
    ToolRun summary = run_tool({"log", "--summary"}, text);
    // Each line that ends in " ms" adds one. The exchange has two answered commands with a
    // latency, so a layout with times gives 2, and one without gives 0 although its messages are
    // the same.
    size_t timed = 0;
    for (const std::string &line : lines_of(summary.out)) timed += line.ends_with(" ms");
    EXPECT_EQ(timed, layout.shows_time ? 2u : 0u) << summary.out;
  }
}

TEST(ToolLog, SummaryPairsCommandsWithAnswers) {
  ToolRun run = run_tool({"log", "--summary"}, capture(""));
  EXPECT_EQ(run.status, 0) << run.err;
  const std::string &out = run.out;
  // The ipsec daemon sees the command come in and its answer go out, the
  // offload daemon the other way round: two pairs, each with its latency.
  size_t pairs = 0;
  // A line counts only if it names ipsecattach, has the arrow between two times and ends in a
  // latency, so a mention of the command elsewhere in the summary is not taken for a pair.
  for (const std::string &line : lines_of(out)) {
    if (line.find("ipsecattach ") != std::string::npos && line.find(" -> ") != std::string::npos &&
        line.ends_with(" ms"))
      ++pairs;
  }
  EXPECT_EQ(pairs, 2u) << out;
  // The total is the sum of the types after it, here 1 + 1 + 1 + 1 = 4. The spacing is part of the
  // expected text, so a change of the column widths has to be made here as well.
  EXPECT_NE(out.find("  modem             4  RSP_SIMIMSI 1, IND_PCSCF 1, RSP_ATTACH 1, RSP_DPD 1\n"), std::string::npos)
      << out;
  EXPECT_NE(out.find("ipsecdpd=1,0,30"), std::string::npos) << out;
  EXPECT_NE(out.find("Lines that did not decode: none"), std::string::npos) << out;
  EXPECT_NE(out.find("W    2x  first "), std::string::npos) << out;
}

TEST(ToolLog, ReleaseBuildLinesAreMaskedWithoutData) {
  LogRun run = zu_log_json(capture("--release"));
  EXPECT_EQ(run.status, 0) << run.err;
  // The same exchange gives 7 messages here and 14 on a build that logs its data lines. The
  // messages are taken by index below, so this count has to be asserted before any of them is
  // touched.
  ASSERT_EQ(run.messages.size(), 7u);
  for (const Json &m : run.messages) {
    EXPECT_EQ(m["masked"], true) << m;
    EXPECT_TRUE(m["channel"].is_null()) << m;  // no raw data lines on a release build
  }
  const Json &imsi = run.messages[0];
  EXPECT_EQ(imsi["name"], "CMD_SIMIMSI");
  // A masked field keeps its name in the list and becomes null in fields, while the fields of
  // message 1 are all readable, so its list is empty rather than absent.
  EXPECT_EQ(imsi["hidden"], Json::array({"p2"}));
  EXPECT_TRUE(imsi["fields"]["p2"].is_null());
  EXPECT_EQ(run.messages[1]["hidden"], Json::array());
  EXPECT_EQ(run.messages[1]["fields"]["p4"], "epdg.example.net");
  EXPECT_EQ(run.messages[3]["name"], "RSP_IPSECATTACH");
  EXPECT_EQ(run.messages[3]["params"], "ok");  // the text of a reply without fields
}

// Formats every line that reaches liblog in this process as logcat would,
// for the length of a test.
class LogcatText {
 public:
  // The logger is set for the whole process and finds its object through active, so only one
  // LogcatText may exist at a time. active is set before the logger is installed, because a line
  // logged in between would otherwise reach a null pointer. The names in format are passed on to
  // the formatter and must be ones it knows.
  explicit LogcatText(std::initializer_list<const char *> format = {}) {
    for (const char *name : format) EXPECT_TRUE(format_.add(name)) << name;
    active = this;
    __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
    __android_log_set_logger(logger);
  }
  // The steps run in the reverse order of the constructor: the logger is taken out before active
  // is cleared. Threads that log must have been joined by then, as the tests do inside the
  // object's scope.
  ~LogcatText() {
    __android_log_set_logger(__android_log_stderr_logger);
    active = nullptr;
  }
  // This returns a copy made under the lock, so it may be called while other threads log. The
  // tests store it in a string outside the scope, since the object is gone when the tool is run.
  std::string text() const {
    std::lock_guard lock(mutex_);
    return text_;
  }

 private:
  // liblog takes a plain function pointer, hence a static function that looks up the object.
  // Counting, stamping and appending happen under one lock, so the order of the text and of the
  // times agree even with several threads.
  static void logger(const __android_logger_data *data, const char *message) {
    LogcatText *self = active.load();
    std::lock_guard lock(self->mutex_);
    // Times are made from the entry count, one millisecond apart, so expected times do not depend
    // on the clock. Entry 2 is stamped 2 ms after the start, and entry 1234 gets 1 more second and
    // 234 ms.
    timespec when{1773480413 + static_cast<time_t>(self->entries_ / 1000), (self->entries_ % 1000) * 1000000L};
    ++self->entries_;
    self->text_ += self->format_.format(data->priority, data->tag, message, when.tv_sec, static_cast<int32_t>(when.tv_nsec));
  }

  static inline std::atomic<LogcatText *> active{nullptr};
  capture::LogcatFormat format_;
  mutable std::mutex mutex_;
  std::string text_;
  long entries_ = 0;
};

// A connected socket pair whose ends close with it.
struct SocketPair {
  // What the library sends stays in the socket's buffer, so a test with a few short messages needs
  // no reader at the other end.
  int ends[2];
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends), 0); }
  ~SocketPair() {
    close(ends[0]);
    close(ends[1]);
  }
};

TEST(ToolLogLines, ALineTheLogCutShortIsReportedNotDecoded) {
  // With 2100 filler characters the line is longer than the log takes whole, while the 1500 of the
  // next test still fit. The length decides which of the two cases is tested, so a change of the
  // library's line limit has to keep the limit between them.
  std::string long_line = "ipsecattach=1,0,3,0,\"epdg.example.net\",\"" + std::string(2100, 'a') + "\",1";
  std::string text;
  {
    // The scope ends the capture before the tool runs, so nothing logged later gets into the text
    // or moves its line numbers.
    LogcatText log;
    SocketPair pair;
    zu_sock_send(pair.ends[0], "zu_long", long_line.data(), 0);
    zu_mdlk_write(pair.ends[0], long_line.data(), static_cast<int>(long_line.size()));
    zu_sock_send(pair.ends[0], "zu_long", const_cast<char *>("ipsecattach:ok"), 0);
    text = log.text();
  }
  LogRun run = zu_log_json(text);
  // A cut line counts as not decoded, which makes the exit status 1 although the third message is
  // fine. That last message also shows that reading goes on normally after two cut ones.
  EXPECT_EQ(run.status, 1);
  ASSERT_EQ(run.messages.size(), 3u) << text;
  // For a cut message the line holds what did arrive, which must be a prefix of what was sent. No
  // name is given, since a missing end could change the meaning.
  for (int i : {0, 1}) {
    const Json &m = run.messages[i];
    EXPECT_EQ(m["cut"], true) << m;
    EXPECT_FALSE(m.contains("name")) << m;
    EXPECT_TRUE(long_line.starts_with(m["line"].get<std::string>())) << m;
  }
  EXPECT_EQ(run.messages[0]["channel"], "zu_long");
  EXPECT_EQ(run.messages[1]["channel"], "modem");
  EXPECT_EQ(run.messages[2]["name"], "RSP_IPSECATTACH");

  ToolRun summary = run_tool({"log", "--summary"}, text);
  EXPECT_EQ(summary.status, 1);
  EXPECT_NE(summary.out.find("-:2  cut short by the log: ipsecattach="), std::string::npos) << summary.out;
}

// The library writes lines of up to ZU_LOG_LINE_MAX characters whole, so a
// line longer than liblog's own 1023-character buffer is decoded.
TEST(ToolLogLines, ALongLineThatReachedTheLogWholeIsDecoded) {
  std::string long_line = "ipsecattach=1,0,3,0,\"epdg.example.net\",\"" + std::string(1500, 'a') + "\",1";
  std::string text;
  {
    LogcatText log;
    SocketPair pair;
    zu_sock_send(pair.ends[0], "zu_long", long_line.data(), 0);
    text = log.text();
  }
  LogRun run = zu_log_json(text);
  // Nothing is cut here, so the exit status is 0, and the line must come back equal to the last
  // character rather than as a prefix.
  EXPECT_EQ(run.status, 0);
  ASSERT_EQ(run.messages.size(), 1u) << text;
  EXPECT_FALSE(run.messages[0].contains("cut")) << run.messages[0];
  EXPECT_EQ(run.messages[0]["name"], "CMD_IPSECATTACH");
  EXPECT_EQ(run.messages[0]["line"], long_line);
}

TEST(ToolLogLines, ARetriedModemWriteIsOneMessage) {
  int pipe_ends[2];
  ASSERT_EQ(pipe2(pipe_ends, O_CLOEXEC | O_NONBLOCK), 0);
  // The pipe does not block, so this loop ends with a failed write once no more fits. That full
  // pipe is what makes the library's first attempt fail.
  std::vector<char> filler(1 << 16, 'x');
  while (write(pipe_ends[1], filler.data(), filler.size()) > 0) {
  }
  std::string text;
  {
    LogcatText log;
    // The channel is full: the first write fails, and the retry after the
    // back-off finds room, once the modem has read.
    std::thread modem([&] {
      // The pause gives the first write time to meet the full pipe before it is drained. The read
      // end does not block either, so the loop below ends when the pipe is empty instead of
      // waiting for more.
      usleep(30000);
      while (read(pipe_ends[0], filler.data(), filler.size()) > 0) {
      }
    });
    char answer[] = "zuattach:1,\"ims\",3,0";
    zu_mdlk_write(pipe_ends[1], answer, sizeof answer);
    modem.join();
    text = log.text();
  }
  close(pipe_ends[0]);
  close(pipe_ends[1]);
  // The order of the two threads rests on timing, so the failed attempt is checked in the log
  // itself. Without this the test could pass on a single successful write, with nothing to merge.
  ASSERT_NE(text.find("zu_mdlk_write end, ret:-1"), std::string::npos) << text;
  LogRun run = zu_log_json(text);
  ASSERT_EQ(run.messages.size(), 1u) << text;
  EXPECT_EQ(run.messages[0]["name"], "RSP_ATTACH");
}

struct MaskedCase {
  const char *line;
  Json hidden;
};

TEST(ToolLogLines, MaskedLinesMarkHiddenFieldsNeverGuess) {
  // The fields expected as hidden differ by message type, and the last case expects none. Each
  // case must give exactly one message, because the results are matched to the cases by index.
  const MaskedCase cases[] = {
      {"zusimimsi=1,\"001010123456789\"", {"p2"}},
      {"zunwstate=1,1,\"abc\",\"\",0", {"p3", "p4"}},  // an empty p4 is hidden too
      {"zuemset=1,\"a\",\"\"", Json::array()},          // an empty hidden text shows as empty
      {"+zupcscf:1,\"ims\",0,2,1,\"2001:db8::1\",\"2001:db8::2\",\"198.51.100.7\"", {"list1", "list2"}},
      {"ipsecattach=1,0,3,0,\"epdg.example.net\",\"id\",1", {"p3", "p4", "p5", "p6", "p7"}},
      {"zuattach=1,\"ims\",3,\"epdg.example.net\",0,1,0,0", Json::array()},  // logged whole
  };
  std::string text;
  {
    // The build type is changed before the lines are printed and lasts to the end of the scope.
    // The tool itself runs afterwards and has only the text to tell that fields were masked.
    ReleaseBuild release;
    LogcatText log;
    for (const MaskedCase &c : cases) {
      msg_ptr msg(zu_msg_parse(c.line));
      ASSERT_TRUE(msg) << c.line;
      ASSERT_EQ(zu_msg_sensitive_print(msg.get(), c.line), 1);
    }
    text = log.text();
  }
  LogRun run = zu_log_json(text);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.messages.size(), std::size(cases)) << text;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Json &m = run.messages[i];
    SCOPED_TRACE(cases[i].line);
    EXPECT_EQ(m["masked"], true);
    EXPECT_EQ(m["hidden"], cases[i].hidden);
    for (const Json &name : m["hidden"]) EXPECT_TRUE(m["fields"][name.get<std::string>()].is_null());
  }
  // Index 2 is the zuemset case: its empty text is a real value and must come out as "", not as
  // null, which is kept for hidden fields.
  EXPECT_EQ(run.messages[2]["fields"]["p3"], "");
}

TEST(ToolLogLines, OtherTagsAndOtherLinesPassBy) {
  std::string text;
  {
    LogcatText log;
    SocketPair pair;
    // Three lines that must not become messages: a well-formed data line under another tag, the
    // library's tag quoted inside another program's text, and a line the library logs itself that
    // holds a command but is no data line. Only the send after them counts.
    __android_log_print(ANDROID_LOG_INFO, "OtherTag", "[SKT] Data:[zuattach:1,\"ims\",3,0]");
    __android_log_print(ANDROID_LOG_WARN, "OtherTag", "quoting [duri_va]: [SKT] Data:[zudpd:1,0,30]");
    ZU_LOG(1, ZU_LOG_INFO, "[OFL]", 1, "daemon line: [%s]", "zudpd=1,30");
    zu_sock_send(pair.ends[0], "zu_pass", const_cast<char *>("zudpd:1,0,30"), 0);
    text = log.text();
  }
  // A divider in front and a line of stray bytes at the end check that neither counts as an error:
  // the status stays 0.
  text = "--------- beginning of main\n" + text + "\n\x01\xff\n";
  LogRun run = zu_log_json(text);
  EXPECT_EQ(run.status, 0) << run.err;
  ASSERT_EQ(run.messages.size(), 1u) << text;
  EXPECT_EQ(essence(run.messages[0]), R"("zu_pass" "out" RSP_DPD "zudpd:1,0,30")");
}

TEST(ToolLogLines, ADataLineWithoutItsTrafficLineHasNoChannel) {
  std::string text;
  {
    LogcatText log;
    SocketPair pair;
    // A plain receive logs its traffic line and no data line; the traffic
    // line of "zud_dns" is silent at the default level, its data line not.
    send(pair.ends[1], "zudpd:1,0,300", 14, 0);
    // The receive leaves a traffic line for zu_plain with no data line after it. The data line of
    // the next send belongs to another socket, so joining the two would report a wrong channel,
    // and null is expected instead. The two texts differ, which shows that the message found is
    // the second one.
    char buffer[64];
    int length = 0;
    ASSERT_EQ(zu_sock_recv(pair.ends[0], "zu_plain", buffer, sizeof buffer, &length, nullptr, ZU_SOCK_RECV_PLAIN), 0);
    zu_sock_send(pair.ends[0], "zud_dns", const_cast<char *>("zudpd:2,0,30"), 0);
    text = log.text();
  }
  ASSERT_NE(text.find("Rx from socket[zu_plain]"), std::string::npos) << text;
  LogRun run = zu_log_json(text);
  ASSERT_EQ(run.messages.size(), 1u) << text;
  EXPECT_EQ(essence(run.messages[0]), R"(null null RSP_DPD "zudpd:2,0,30")");
}

TEST(ToolLogLines, SocketLinesPairWithTheirOwnThread) {
  constexpr int kSends = 200;
  std::string text;
  {
    LogcatText log;
    auto sender = [](const char *name) {
      SocketPair pair;
      for (int i = 0; i < kSends; ++i) {
        // Each thread sends its own text, chosen by the fourth letter of its channel name, so
        // every message tells afterwards which thread it came from.
        zu_sock_send(pair.ends[0], name, const_cast<char *>(name[3] == 'a' ? "zudpd:1,0,30" : "zudpd:2,0,30"), 0);
        char buffer[64];
        // Taking each message out again keeps the socket's buffer from filling up over the 200
        // sends, which would block the sender and hang the test.
        recv(pair.ends[1], buffer, sizeof buffer, 0);
      }
    };
    std::thread a(sender, "zu_a"), b(sender, "zu_b");
    a.join();
    b.join();
    text = log.text();
  }
  LogRun run = zu_log_json(text);
  ASSERT_EQ(run.messages.size(), 2u * kSends);
  for (const Json &m : run.messages) {
    // Both sides are yes-or-no values: the text of the first thread must go with channel zu_a, and
    // the other text must not. Lines of the two threads interleave freely in the log, so pairing
    // by mere neighbourhood would fail here.
    EXPECT_EQ(m["line"] == "zudpd:1,0,30", m["channel"] == "zu_a") << m;
  }
}

TEST(ToolLogLines, SummaryCountsUndecodedLinesAndWarnings) {
  std::string text;
  {
    LogcatText log;
    SocketPair pair;
    zu_sock_send(pair.ends[0], "zu_odd", const_cast<char *>("hello there"), 0);
    zu_sock_send(-1, "zu_odd", const_cast<char *>("zudpd:1,0,30"), 0);
    zu_sock_send(-1, "zu_odd", const_cast<char *>("zudpd:1,0,30"), 0);
    text = log.text();
  }
  LogRun run = zu_log_json(text);
  EXPECT_EQ(run.status, 1);
  // The sends to descriptor -1 only log a warning each and no data line, so one message is left,
  // the one that does not decode.
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0]["error"], "no known keyword");
  ToolRun summary = run_tool({"log", "--summary"}, text);
  EXPECT_EQ(summary.status, 1);
  EXPECT_NE(summary.out.find("-:2  no known keyword: hello there"), std::string::npos) << summary.out;
  // The two equal warnings are counted in one row with the time of the first. The traffic and data
  // lines of the first send are entries 0 and 1, so the first warning is entry 2, at .002.
  EXPECT_NE(summary.out.find("W    2x  first 03-14 09:26:53.002  (WARNING) Tx Error: invalid socket[zu_odd]-fd:-1"),
            std::string::npos)
      << summary.out;
}

TEST(ToolLog, AnyInputGivesAResult) {
  // The fixed seed gives the same noise on each run, so a failure can be repeated.
  std::mt19937 random(12);
  std::string noise(1 << 16, '\0');
  for (char &c : noise) c = static_cast<char>(random());
  std::string tags;
  // This makes one line of 720,000 characters with 20,000 beginnings of an entry and no end to
  // any. A reader that searched the rest of the line from each beginning would do work that grows
  // with the square of the length.
  for (int i = 0; i < 20000; ++i) tags += "[duri_va]: [SKT] Data:[ I/[duri_va](";
  const std::string inputs[] = {
      "", "\n\n\r\n", noise, tags, tags + "\n" + noise, "[duri_va]", "[ 03-14 09:26:53.000  1:2 I/[duri_va] ]",
      "03-14 09:26:53.000 1 2 I [duri_va]: [MDLK] zu_mdlk_write end, ret:3, buf:[zu](",
  };
  for (const std::string &input : inputs) {
    ToolRun run = run_tool({"log"}, input);
    // Both 0 and 1 are results. Any other status fails, such as the 2 that a usage error gives.
    EXPECT_TRUE(run.status == 0 || run.status == 1) << input.substr(0, 80);
  }
}


// Writes text to a file of the test's own and gives its path.
std::string temp_file(const std::string &stem, const std::string &text) {
  // The same stem gives the same path within one process and overwrites the earlier file, so files
  // needed together take different stems. The caller removes the file.
  std::string path = testing::TempDir() + unique(stem) + ".txt";
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

TEST(ToolLogFiles, EachObjectNamesItsFileAndPairsStayWithinIt) {
  // One device's command, the other device's answer.
  std::string command = "03-14 09:26:53.000  1234  1240 I [duri_va]: [SKT] Tx to socket[zu_ipsec]-fd:5, len:16\n"
                        "03-14 09:26:53.000  1234  1240 I [duri_va]: [SKT] Data:[ipsecdpd=1,0,30]\n";
  std::string answer = "03-14 09:26:53.040  1234  1240 I [duri_va]: [SKT] Rx from socket[zu_ipsec]-fd:5, len:13\n"
                       "03-14 09:26:53.040  1234  1240 I [duri_va]: [SKT] Data:[ipsecdpd:1,0]\n";
  // Process, thread, socket and message type all match, and the answer comes 40 ms later, so only
  // the boundary between the files keeps the two from being paired.
  std::string first = temp_file("device_a", command), second = temp_file("device_b", answer);
  ToolRun json = run_tool({"log", "--json", first, second});
  EXPECT_EQ(json.status, 0) << json.err;
  std::vector<Json> messages = json_lines(json.out);
  ASSERT_EQ(messages.size(), 2u);
  EXPECT_EQ(messages[0]["file"], first);
  EXPECT_EQ(messages[1]["file"], second);
  ToolRun timeline = run_tool({"log", first, second});
  EXPECT_TRUE(timeline.out.starts_with(first + "  03-14 09:26:53.000")) << timeline.out;
  ToolRun summary = run_tool({"log", "--summary", first, second});
  EXPECT_NE(summary.out.find("Commands and their answers: none"), std::string::npos) << summary.out;
  std::remove(first.c_str());
  std::remove(second.c_str());
}

TEST(ToolLogFiles, NoLatencyIsNegativeAcrossARestart) {
  std::string before = "03-14 09:26:53.000  1234  1240 I [duri_va]: [SKT] Tx to socket[zu_ipsec]-fd:5, len:16\n"
                       "03-14 09:26:53.000  1234  1240 I [duri_va]: [SKT] Data:[ipsecdpd=1,0,30]\n";
  // After the divider the clock stands at 01-01, earlier than the command's 03-14. A pair made
  // here would have a negative latency, so none may be reported.
  std::string after = "--------- beginning of main\n"
                      "01-01 00:00:05.000  1234  1240 I [duri_va]: [SKT] Rx from socket[zu_ipsec]-fd:5, len:13\n"
                      "01-01 00:00:05.000  1234  1240 I [duri_va]: [SKT] Data:[ipsecdpd:1,0]\n";
  ToolRun summary = run_tool({"log", "--summary"}, "--------- beginning of main\n" + before + after);
  EXPECT_EQ(summary.status, 0) << summary.err;
  EXPECT_NE(summary.out.find("Commands and their answers: none"), std::string::npos) << summary.out;
  // Across the turn of a year the answer comes 40 ms after its command.
  std::string new_year = "12-31 23:59:59.980  1234  1240 I [duri_va]: [SKT] Tx to socket[zu_ipsec]-fd:5, len:16\n"
                         "12-31 23:59:59.980  1234  1240 I [duri_va]: [SKT] Data:[ipsecdpd=1,0,30]\n"
                         "01-01 00:00:00.020  1234  1240 I [duri_va]: [SKT] Rx from socket[zu_ipsec]-fd:5, len:13\n"
                         "01-01 00:00:00.020  1234  1240 I [duri_va]: [SKT] Data:[ipsecdpd:1,0]\n";
  summary = run_tool({"log", "--summary"}, new_year);
  // The lines carry no year, so the later date looks earlier. With the turn of the year taken into
  // account it is 20 ms up to midnight and 20 ms after it, 40 ms in all.
  EXPECT_NE(summary.out.find("12-31 23:59:59.980 -> 01-01 00:00:00.020     40 ms\n"), std::string::npos) << summary.out;
}

TEST(ToolLogFiles, AnAmbiguousPairingSaysSo) {
  // This layout shows the process but no thread, and both traffic lines give the same length. The
  // data line could belong to either, so the tool must say so and leave the channel null rather
  // than take the nearest.
  std::string text = "I/[duri_va]( 1234): [SKT] Rx from socket[zu_plain]-fd:7, len:13\n"
                     "I/[duri_va]( 1234): [SKT] Tx to socket[zu_a]-fd:5, len:13\n"
                     "I/[duri_va]( 1234): [SKT] Data:[zudpd:1,0,30]\n";
  LogRun run = zu_log_json(text);
  ASSERT_EQ(run.messages.size(), 1u);
  EXPECT_EQ(run.messages[0]["ambiguous"], true);
  EXPECT_TRUE(run.messages[0]["channel"].is_null());
}

TEST(ToolLogFiles, ReadsAPowerShellCapture) {
  std::string text = capture("");
  // The text is turned into little-endian UTF-16 with its byte order mark by putting a zero byte
  // after each character. This holds only for ASCII, so the capture must contain nothing else.
  std::string utf16 = "\xFF\xFE";
  for (char c : text) utf16 += std::string{c, '\0'};
  EXPECT_EQ(essences(zu_log_json(utf16).messages), essences(zu_log_json(text).messages));
  // The count is checked too, since the comparison above would also hold if both readings gave
  // nothing.
  EXPECT_EQ(zu_log_json(utf16).messages.size(), 14u);
}

// What an object of zu log --json says in short: a message's essence and
// outcome, or a drop.
std::string told(const Json &m) {
  // A drop has to be recognised first, because it is told by its own keys and essence needs those
  // of a message. The attempts key is optional and adds, for example, " x2" to a modem write that
  // was retried once.
  if (m.contains("dropped")) return "dropped " + m["dropped"].dump() + " " + m["why"].get<std::string>();
  std::string row = essence(m) + " " + m["outcome"].get<std::string>();
  if (m.contains("attempts")) row += " x" + m["attempts"].dump();
  return row;
}

// The tool on what the reader was taught last: pasted forms, drops,
// outcomes, entries over several lines.
TEST(ToolLog, ReadsPastesAndTellsDropsOutcomesAndJoinedEntries) {
  const std::string studio_head = "2026-03-14 09:26:53.015  24970-24971 [duri_va]               com.example.zud"
                                  "                      ";
  // Continuation lines are indented to the column where the message starts. In the pidcat case the
  // tag takes 25 columns and "I  " 3 more, and the coloured row reaches the same 28 with 24
  // spaces, the 3 of its badge and one space.
  const std::string pidcat_tag = "              [duri_va]  ";
  // Lines are joined differently by source. The Studio and logcat cases keep the line break as
  // part of the message, while a wrap by pidcat is undone without a trace. A drop between a
  // traffic line and its data line breaks the pair, since the lines lost might have held another
  // traffic line, so the channel is null. Of the modem writes, the -1 followed by the same text
  // with ret 12 is one message, and the one followed by the error is failed.
  struct Case {
    const char *name;
    std::string text;
    std::vector<std::string> told;
  } cases[] = {
      {"a Studio paste, a message going on on the next line",
       studio_head + "I  [SKT] Tx to socket[zu_a]-fd:5, len:14\n" + studio_head + "I  [SKT] Data:[zudpd:1,0,30\n" +
           std::string(studio_head.size() + 3, ' ') + "]\n",
       {"\"zu_a\" \"out\" RSP_DPD \"zudpd:1,0,30\\n\" ok"}},
      {"a pidcat paste, in colour, wrapped at the terminal's width",
       pidcat_tag + "I  [SKT] Tx to socket[zu_a]-fd:5, len:13\n" + std::string(24, ' ') +
           "\x1b[30;42m I \x1b[0m [SKT] Data:[zudpd:1,\n" + std::string(28, ' ') + "0,30]\n",
       {"\"zu_a\" \"out\" RSP_DPD \"zudpd:1,0,30\" ok"}},
      {"a drop between a traffic line and its data line",
       "03-14 09:26:53.015  1234  1240 I [duri_va]: [SKT] Tx to socket[zu_a]-fd:5, len:13\n"
       "03-14 09:26:53.016  1234  1240 I chatty  : uid=1000(system) zud expire 12 lines\n"
       "03-14 09:26:53.017  1234  1240 I [duri_va]: [SKT] Data:[zudpd:1,0,30]\n",
       {"dropped 12 expire", "null null RSP_DPD \"zudpd:1,0,30\" ok"}},
      {"a failed send, a retried modem write, one that never wrote",
       "03-14 09:26:53.015  1234  1240 I [duri_va]: [SKT] Tx to socket[zu_a]-fd:5, len:13\n"
       "03-14 09:26:53.015  1234  1240 I [duri_va]: [SKT] Data:[zudpd:1,0,30]\n"
       "03-14 09:26:53.015  1234  1240 W [duri_va]: [SKT] (WARNING) Tx to socket[zu_a]-fd:5 failed, length should be "
       "13, rtn: -1\n"
       "03-14 09:26:53.100  1234  1240 I [duri_va]: [MDLK] zu_mdlk_write end, ret:-1, buf:[zudpd:1,0,30](12)\n"
       "03-14 09:26:53.600  1234  1240 I [duri_va]: [MDLK] zu_mdlk_write end, ret:12, buf:[zudpd:1,0,30](12)\n"
       "03-14 09:26:54.000  1234  1240 I [duri_va]: [MDLK] zu_mdlk_write end, ret:-1, buf:[zusimimsi:1,0](14)\n"
       "03-14 09:26:54.500  1234  1240 E [duri_va]: [MDLK] (ERROR) write failed for 5 times! restart daemon\n",
       {"\"zu_a\" \"out\" RSP_DPD \"zudpd:1,0,30\" failed", "\"modem\" \"out\" RSP_DPD \"zudpd:1,0,30\" ok x2",
        "\"modem\" \"out\" RSP_SIMIMSI \"zusimimsi:1,0\" failed"}},
      {"an entry logcat printed over several lines",
       "03-14 09:26:53.015  1234  1240 I [duri_va]: [MDLK] zu_mdlk_write end, ret:15, buf:[zusimimsi:1,0\n"
       "03-14 09:26:53.015  1234  1240 I [duri_va]: ](15)\n",
       {"\"modem\" \"out\" RSP_SIMIMSI \"zusimimsi:1,0\\n\" ok"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "\n" + c.text);
    LogRun run = zu_log_json(c.text);
    // Failed sends and drops are things the log tells, not errors in reading it, so the exit
    // status stays 0 in each case.
    EXPECT_EQ(run.status, 0) << run.err;
    std::vector<std::string> rows;
    for (const Json &m : run.messages) rows.push_back(told(m));
    EXPECT_EQ(rows, c.told);
  }
}

TEST(ToolLogFiles, LinesOfTheLibraryNoneReadableIsAnError) {
  // The library's tag, in a layout that zu log does not read.
  std::string text = "<14>1 2026-03-14T09:26:53Z host [duri_va] - [SKT] Data:[zudpd:1,0,30]\n";
  // Nothing may be printed as a result, and the error must differ from the one for a log without
  // the library, because here its lines are present but lost.
  ToolRun run = run_tool({"log"}, text);
  EXPECT_EQ(run.status, 1);
  EXPECT_TRUE(run.out.empty()) << run.out;
  EXPECT_NE(run.err.find("zu log: -: 1 lines carry the library's tag or sub-tags, but none is in a layout zu log reads"),
            std::string::npos)
      << run.err;
  // A log without the library is said once, in other words, and exits 1 too.
  run = run_tool({"log"}, "03-14 09:26:53.000  1  2 I Other: hello\n");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zu log: -: no entry of the library in 1 line, read as logcat's threadtime format\n");
}

TEST(ToolLogFiles, AnEndlessLineIsReportedAndReadInBoundedMemory) {
  // 64 MB without a line end, then a line of the library.
  ToolSetup setup;
  setup.pieces = {{std::string(1 << 20, '\0'), 64}, {"\nI/[duri_va]( 1): [SKT] Data:[zudpd:1,0,30]\n"}};
  ToolRun run = run_tool({"log"}, setup);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "zu log: -:1: a line longer than a log entry, not read\n");
  EXPECT_NE(run.out.find("RSP_DPD"), std::string::npos) << run.out;
  // ru_maxrss counts the test program's own memory until the exec; under
  // an emulator it is the emulator's, and a sanitizer's shadow memory makes
  // any child large.
#ifndef ZU_SANITIZED
  if (!address_limit_ignored()) {
    rusage own{};
    getrusage(RUSAGE_SELF, &own);
    // The margin is 32 MiB in KiB, half of the long line, so a tool that kept the whole line
    // before giving up on it would go over the limit.
    EXPECT_LT(run.peak_kib, own.ru_maxrss + (32 << 10)) << "KB";
  }
#endif
}

TEST(ToolLogFiles, RunningOutOfMemoryEndsWithWhatWasWritten) {
#ifdef ZU_SANITIZED
  GTEST_SKIP() << "a sanitizer's shadow memory needs more address space than any limit leaves";
#endif
  if (address_limit_ignored()) GTEST_SKIP() << "no limit on the address space applies here";
  std::string input;
  std::string exchange = capture("");
  // Fifty copies of the exchange make the tool need clearly more memory than it takes to start, so
  // there are limits under which it starts and then runs out.
  for (int i = 0; i < 50; ++i) input += exchange;
  for (const char *output : {"--summary", "--json"}) {
    std::string expected = run_tool({"log", output}, input).out;
    // The smallest limit at which the program starts, then limits above it
    // until one is enough.
    size_t low = 1 << 10, high = 64 << 10;
    // The search halves the range between 1 MiB and 64 MiB until it is at most 64 KiB wide. high
    // moves only to limits under which --version succeeded, so the runs below begin where the
    // program can at least start.
    while (high - low > 64) {
      size_t middle = (low + high) / 2;
      ToolSetup limited;
      limited.address_space_kib = middle;
      (run_tool({"--version"}, limited).status == 0 ? high : low) = middle;
    }
    bool done = false, ran_out = false;
    // The limit grows by 64 KiB a step, for at most 512 steps or 32 MiB, and stops at the first
    // run that succeeds. Small steps let the memory run out at different points of the work.
    for (size_t limit = high; !done && limit < high + (32 << 10); limit += 64) {
      ToolSetup limited;
      limited.pieces = {{input}};
      limited.address_space_kib = limit;
      ToolRun run = run_tool({"log", output}, limited);
      std::string name = std::string(output) + " under " + std::to_string(limit) + " KiB";
      ASSERT_NE(run.status, -1) << name << ": " << run.err;
      done = run.status == 0;
      if (done) {
        EXPECT_EQ(run.out, expected) << name;
      } else {
        EXPECT_EQ(run.err, "zu: out of memory\n") << name;
        // What was written before the memory ran out must be a true beginning of the full output,
        // with no damaged or extra text. It may be empty.
        EXPECT_TRUE(expected.starts_with(run.out)) << name;
        ran_out = true;
      }
    }
    EXPECT_TRUE(done) << output;
    // Without a run that failed the test would have shown nothing, so both ends are required: at
    // least one limit that was too small and one that was enough.
    EXPECT_TRUE(ran_out) << output;
  }
}

// A capture that makes a diagram row but no message has no lane: the
// diagram and the page still draw the row.
TEST(ToolLogPictures, ACaptureWithoutMessagesIsDrawn) {
  std::string warning = temp_file(
      "warning_only", "03-14 09:26:53.010  1234  1240 W [duri_va]: [SKT] (WARNING) Tx to socket[zu_a]-fd:5 failed\n");
  std::string svg = testing::TempDir() + unique("warning_only") + ".svg";
  std::string html = testing::TempDir() + unique("warning_only") + ".html";
  // One run writes both pictures from the same single warning, which gives a note in each, and the
  // status is 0 although no message was found, since the library's line was.
  ToolRun run = run_tool({"log", "--svg", svg, "--html", html, warning});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_NE(read_file(svg).find("<g class=\"note\">"), std::string::npos);
  EXPECT_NE(read_file(html).find("<g class=\"note\">"), std::string::npos);
  for (const std::string &path : {warning, svg, html}) std::remove(path.c_str());
}

}  // namespace
}  // namespace zu::test
