// The log reader in process: log text that liblog's own logcat formatter
// writes, in every layout, read through LogStream into a recording sink.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <cstring>
#include <ctime>
#include <initializer_list>
#include <string>
#include <vector>

#include "logcat_format.h"
#include "stream.h"

namespace zu::logread {
namespace {

constexpr int64_t kStart = 1773480413;  // 2026-03-14 09:26:53 UTC

// One entry to format: priority, tag, message, and its time in seconds
// after kStart (by default a millisecond after the entry before).
struct Line {
  int priority;
  const char *tag;
  std::string message;
  double at = -1;
};

constexpr int I = 4, W = 5;
constexpr const char *kTag = "[duri_va]";

// The text logcat prints for lines in the format named by names.
std::string logcat(std::initializer_list<const char *> names, const std::vector<Line> &lines,
                   int64_t start = kStart) {
  setenv("TZ", "UTC", 1);
  tzset();
  capture::LogcatFormat format;
  for (const char *name : names) EXPECT_TRUE(format.add(name)) << name;
  std::string text = "--------- beginning of main\n";
  double at = 0;
  for (const Line &line : lines) {
    at = line.at >= 0 ? line.at : at + 0.001;
    auto seconds = static_cast<int64_t>(at);
    text += format.format(line.priority, line.tag, line.message.c_str(), start + seconds,
                          static_cast<int32_t>((at - static_cast<double>(seconds)) * 1e9 + 0.5));
  }
  return text;
}

std::string direction_text(Direction direction) {
  const char *name = direction_name(direction);
  return name ? name : "-";
}

// Everything a reader hands on, in short.
class Recorder : public LogSink {
 public:
  void message(const LogMessage &m) override {
    std::string row = std::string(m.channel.value_or("-")) + " " + direction_text(m.direction) + " " +
                      std::string(m.line);
    if (m.cut) row += " (cut)";
    if (m.ambiguous) row += " (ambiguous)";
    if (!m.cut && !m.record) row += " (not decoded)";
    for (const char *name : m.hidden) row += std::string(" -") + name;
    messages.push_back(row);
    segments_of.push_back(m.segment);
    seconds.push_back(m.seconds);
    processes.emplace_back(m.process);
    std::string outcome = m.failed ? "failed" : "ok";
    if (m.attempts > 1) outcome += " x" + std::to_string(m.attempts);
    if (!m.failure.empty()) outcome += ": " + std::string(m.failure);
    outcomes.push_back(outcome);
  }
  void notice(const LogNotice &n) override { notices.emplace_back(n.text); }
  void dropped(const LogDropped &d) override {
    drops.push_back(std::string(d.why) + " " + std::to_string(d.count) + " " + std::string(d.process) + " @" +
                    std::to_string(d.line_number));
  }
  void segment(const LogSegment &s) override { segments.push_back(s.why); }
  void unreadable(const LogUnreadable &u) override { unreadable_lines.push_back(u.line_number); }
  void process_name(const LogProcessName &n) override {
    names.push_back(std::to_string(n.pid) + " " + std::string(n.name) + " @" + std::to_string(n.line_number));
  }

  std::vector<std::string> messages;
  std::vector<size_t> segments_of;
  std::vector<std::optional<double>> seconds;
  std::vector<std::string> notices;
  std::vector<SegmentStart> segments;
  std::vector<size_t> unreadable_lines;
  std::vector<std::string> names;      // "pid name @line" of each process name
  std::vector<std::string> processes;  // the process of each message
  std::vector<std::string> outcomes;   // "ok", "failed x5: LINE", ...
  std::vector<std::string> drops;      // "why count process @line"
};

// Reads text through a stream fed chunk bytes at a time (all at once for 0).
Recorder read(const std::string &text, size_t chunk = 0, ReadCounts *counts = nullptr) {
  Recorder recorder;
  LogReader reader(recorder, "capture.txt");
  LogStream stream(reader);
  if (chunk == 0) chunk = text.size() + 1;
  for (size_t at = 0; at < text.size(); at += chunk) stream.write(std::string_view(text).substr(at, chunk));
  stream.end();
  if (counts != nullptr) *counts = reader.counts();
  return recorder;
}

using Rows = std::vector<std::string>;

// An exchange with a line of each kind the library writes, between lines of
// another tag.
const std::vector<Line> kExchange = {
    {I, "WifiStateMachine", "state change: ev=CMD_RSSI_POLL rssi=-61"},
    {I, kTag, "[MDLK][PS1:1] zu_mdlk_write end, ret:14, buf:[zusimimsi:1,0](14)"},
    {I, kTag, "[SKT][PS1:1] Tx to socket[zu_ipsec]-fd:5, len:16"},
    {I, kTag, "[SKT][PS1:1] Data:[ipsecdpd=1,0,30]"},
    {I, kTag, "[SKT][PS2:1] Rx from socket[zu_ipsec]-fd:6, len:15"},
    {I, "ImsService", "registered"},
    {I, kTag, "[SKT][PS2:1] Data:[ipsecattach:ok]"},
    {I, kTag, "[ZUA][PS2:1] zu_msg_sensitive_print: [zusimimsi=1,\"***\"](29)"},
    {W, kTag, "[SKT][PS1:1] (WARNING) Tx to socket[zu_ipsec]-fd:5 failed, length should be 16, rtn: -1"},
};
const Rows kExchangeRows = {
    "modem out zusimimsi:1,0",
    "zu_ipsec out ipsecdpd=1,0,30",
    "zu_ipsec in ipsecattach:ok",
    "- - zusimimsi=1,\"***\" -p2",
};

TEST(LogReader, ReadsEveryLineKindInEveryLayout) {
  const std::initializer_list<const char *> layouts[] = {
      {"threadtime"},       {"brief"},           {"time"},          {"long"},
      {"process"},          {"tag"},             {"thread"},        {"raw"},
      {"color"},            {"uid"},             {"year", "usec"},  {"epoch"},
      {"nsec", "zone"},     {"monotonic"},       {"time", "printable", "uid"},
      {"long", "uid", "epoch"}, {"brief", "color"}, {"long", "color"}, {"process", "uid"},
      {"thread", "uid"},    {"raw", "color"},    {"tag", "color"},  {"process", "color"},
  };
  for (const auto &layout : layouts) {
    std::string text = logcat(layout, kExchange);
    SCOPED_TRACE(text);
    Recorder found = read(text);
    EXPECT_EQ(found.messages, kExchangeRows);
    ASSERT_EQ(found.notices.size(), 1u);
    EXPECT_TRUE(found.notices[0].starts_with("(WARNING) Tx to socket[zu_ipsec]")) << found.notices[0];
  }
}

TEST(LogReader, ReadsEveryEncodingWhereverTheBytesAreCut) {
  std::string text = logcat({"threadtime"}, kExchange);
  std::string crcrlf;
  for (char c : text) crcrlf += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
  auto utf16 = [&](bool little) {
    std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
    for (char c : text) out += little ? std::string{c, '\0'} : std::string{'\0', c};
    return out;
  };
  const std::pair<const char *, std::string> inputs[] = {
      {"UTF-8", text}, {"UTF-8 with its mark", "\xEF\xBB\xBF" + text}, {"CR CR LF", crcrlf},
      {"UTF-16LE with its mark", utf16(true)}, {"UTF-16BE with its mark", utf16(false)},
  };
  for (const auto &[name, input] : inputs) {
    for (size_t chunk : {0, 1, 2, 3, 7, 64}) {
      SCOPED_TRACE(std::string(name) + ", chunks of " + std::to_string(chunk));
      EXPECT_EQ(read(input, chunk).messages, kExchangeRows);
    }
  }
}

TEST(LogReader, AnOddUtf16TailIsReplacedNotLost) {
  std::string text = "\xFF\xFE";
  for (char c : logcat({"threadtime"}, kExchange)) text += std::string{c, '\0'};
  text += "\x3D\xD8";  // a lone high surrogate, the capture cut there
  EXPECT_EQ(read(text, 5).messages, kExchangeRows);
}

// text, which is UTF-8, as UTF-16 behind its byte-order mark: a character
// beyond the basic plane as a surrogate pair.
std::string utf16_of(const std::string &text, bool little) {
  std::string out = little ? "\xFF\xFE" : "\xFE\xFF";
  auto unit = [&](char32_t u) {
    const char low = static_cast<char>(u & 0xFF), high = static_cast<char>(u >> 8);
    out += little ? std::string{low, high} : std::string{high, low};
  };
  for (size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const size_t size = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
    char32_t code = size == 1 ? lead : lead & (0x7F >> size);
    for (size_t k = 1; k < size; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += size;
    if (code < 0x10000) {
      unit(code);
    } else {
      unit(0xD800 + ((code - 0x10000) >> 10));
      unit(0xDC00 + ((code - 0x10000) & 0x3FF));
    }
  }
  return out;
}

TEST(LogReader, ReadsUtf16CharactersBeyondTheBasicPlane) {
  const std::string text = "+zuikedecryptadd:\xC3\xA9\xF0\x9F\x93\xB6\xF4\x8F\xBF\xBD";  // é, U+1F4F6, U+10FFFD
  const std::string capture = logcat({"threadtime"}, {{I, kTag, "[SKT] Data:[" + text + "]"}});
  for (bool little : {true, false}) {
    for (size_t chunk : {0, 1, 3}) {
      SCOPED_TRACE(std::string(little ? "LE" : "BE") + ", chunks of " + std::to_string(chunk));
      EXPECT_EQ(read(utf16_of(capture, little), chunk).messages, Rows{"- - " + text});
    }
  }
}

struct PairingCase {
  const char *name;
  std::vector<Line> lines;
  Rows rows;
};

// In layouts without thread ids the thread tag and the byte count tell
// which traffic line a data line belongs to.
TEST(LogReader, PairsDataLinesWithoutThreadIds) {
  const PairingCase cases[] = {
      {"another thread's time-out between",
       {{I, kTag, "[SKT] Rx from socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT] Rx from socket[zu_b]-fd:6 timeout"},
        {I, kTag, "[SKT] Data:[zudpd:1,0,30]"}},
       {"zu_a in zudpd:1,0,30"}},
      {"two threads told apart by their tags",
       {{I, kTag, "[SKT][PS1:1] Tx to socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT][PS2:1] Rx from socket[zu_b]-fd:6, len:13"},
        {I, kTag, "[SKT][PS2:1] Data:[zudpd:2,0,30]"},
        {I, kTag, "[SKT][PS1:1] Data:[zudpd:1,0,30]"}},
       {"zu_b in zudpd:2,0,30", "zu_a out zudpd:1,0,30"}},
      {"two untagged threads told apart by the count",
       {{I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT] Rx from socket[zu_b]-fd:6, len:15"},
        {I, kTag, "[SKT] Data:[ipsecattach:ok]"},
        {I, kTag, "[SKT] Data:[zudpd:1,0,30]"}},
       {"zu_b in ipsecattach:ok", "zu_a out zudpd:1,0,30"}},
      {"a plain receive of the same count: ambiguous",
       {{I, kTag, "[SKT] Rx from socket[zu_plain]-fd:7, len:13"},
        {I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT] Data:[zudpd:1,0,30]"}},
       {"- - zudpd:1,0,30 (ambiguous)"}},
      {"a thread's later traffic line passes its earlier one",
       {{I, kTag, "[SKT][PS1:1] Rx from socket[zu_plain]-fd:7, len:13"},
        {I, kTag, "[SKT][PS1:1] Tx to socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT][PS1:1] Data:[zudpd:1,0,30]"}},
       {"zu_a out zudpd:1,0,30"}},
      {"the same channel twice is no ambiguity",
       {{I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT] Data:[zudpd:1,0,30]"},
        {I, kTag, "[SKT] Data:[zudpd:1,0,30]"}},
       {"zu_a out zudpd:1,0,30", "zu_a out zudpd:1,0,30"}},
  };
  for (const PairingCase &c : cases) {
    for (const char *layout : {"brief", "time"}) {
      SCOPED_TRACE(std::string(c.name) + " in " + layout);
      EXPECT_EQ(read(logcat({layout}, c.lines)).messages, c.rows);
    }
  }
}

// A send and a receive of one count on one socket: either could own the
// data line, so it is neither's.
TEST(LogReader, ASendAndAReceiveOfOneCountOnOneSocketAreAmbiguous) {
  const std::vector<Line> lines = {{I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13"},
                                   {I, kTag, "[SKT] Rx from socket[zu_a]-fd:5, len:13"},
                                   {I, kTag, "[SKT] Data:[zudpd:1,0,30]"}};
  for (const char *layout : {"brief", "time"}) {
    EXPECT_EQ(read(logcat({layout}, lines)).messages, Rows{"- - zudpd:1,0,30 (ambiguous)"}) << layout;
  }
}

TEST(LogReader, WithThreadIdsAnyOtherLineOfTheThreadEndsTheWait) {
  // All lines come from this test's one thread.
  std::vector<Line> lines = {{I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13"},
                             {I, kTag, "[SKT] Rx from socket[zu_b]-fd:6 timeout"},
                             {I, kTag, "[SKT] Data:[zudpd:1,0,30]"}};
  EXPECT_EQ(read(logcat({"threadtime"}, lines)).messages, Rows{"- - zudpd:1,0,30"});
}

TEST(LogReader, ADataLineShortOfItsCountIsCutWhereTheLogCutIt) {
  std::string text = "ipsecattach=1,0,3,0,\"a]b\",\"id\",1";
  std::string cut_at_bracket = text.substr(0, text.find(']') + 1);
  std::vector<Line> sent = {{I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:" + std::to_string(text.size() + 1)},
                            {I, kTag, "[SKT] Data:[" + text + "]"}};
  // The capture ends inside the data line, just after a "]" of its text.
  std::string capture = logcat({"threadtime"}, sent);
  capture.resize(capture.find(cut_at_bracket) + cut_at_bracket.size());
  EXPECT_EQ(read(capture).messages, Rows{"zu_a out " + cut_at_bracket.substr(0, cut_at_bracket.size() - 1) + " (cut)"});
  // liblog's __android_log_print cut the message at 1023 characters.
  std::string long_text = "ipsecattach=1,0,3,0,\"" + std::string(1100, 'a') + "\",\"id\",1";
  std::string message = "[SKT] Data:[" + long_text + "]";
  message[1022] = ']';
  std::vector<Line> cut = {{I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:" + std::to_string(long_text.size() + 1)},
                           {I, kTag, message.substr(0, 1023)}};
  Recorder found = read(logcat({"threadtime"}, cut));
  ASSERT_EQ(found.messages.size(), 1u);
  EXPECT_TRUE(found.messages[0].ends_with(" (cut)")) << found.messages[0];
}

// The lines after a send or a modem write tell whether it went out; the
// records still come in the order of the input.
TEST(LogReader, EachMessageHasTheOutcomeItsLaterLinesTell) {
  const std::string retry = "[MDLK][PS1:1] zu_mdlk_write sleep 100000(us) and retry";
  const std::string failed_write = "[MDLK][PS1:1] zu_mdlk_write end, ret:-1, buf:[zusimimsi:1,0](14)";
  const std::string restart = "(ERROR) write failed for 5 times! restart daemon";
  const std::string send_failed = "(WARNING) Tx to socket[zu_a]-fd:5 failed, length should be 13, rtn: -1";
  struct Case {
    const char *name;
    std::vector<Line> lines;
    Rows messages;
    Rows outcomes;
  } cases[] = {
      {"a write that succeeds on its third attempt",
       {{I, kTag, failed_write}, {I, kTag, retry}, {I, kTag, failed_write}, {I, kTag, retry},
        {I, kTag, "[MDLK][PS1:1] zu_mdlk_write end, ret:14, buf:[zusimimsi:1,0](14)"}},
       {"modem out zusimimsi:1,0"},
       {"ok x3"}},
      {"a write that never succeeds",
       {{I, kTag, failed_write}, {I, kTag, retry}, {I, kTag, failed_write}, {I, kTag, retry}, {I, kTag, failed_write},
        {I, kTag, retry}, {I, kTag, failed_write}, {I, kTag, retry}, {I, kTag, failed_write},
        {6, kTag, "[MDLK][PS1:1] " + restart}},
       {"modem out zusimimsi:1,0"},
       {"failed x5: " + restart}},
      {"a write in two parts",
       {{I, kTag, "[MDLK][PS1:1] zu_mdlk_write end, ret:3, buf:[zusimimsi:1,0](14)"},
        {I, kTag, "[MDLK][PS1:1] zu_mdlk_write end, ret:11, buf:[simimsi:1,0](11)"}},
       {"modem out zusimimsi:1,0"},
       {"ok x2"}},
      {"a capture that ends while the write retries",
       {{I, kTag, failed_write}, {I, kTag, retry}},
       {"modem out zusimimsi:1,0"},
       {"failed"}},
      {"a message of another thread between the attempts comes after the write",
       {{I, kTag, failed_write},
        {I, kTag, "[SKT][PS2:1] Rx from socket[zu_b]-fd:6, len:13"},
        {I, kTag, "[SKT][PS2:1] Data:[zudpd:1,0,30]"},
        {I, kTag, "[MDLK][PS1:1] zu_mdlk_write end, ret:14, buf:[zusimimsi:1,0](14)"}},
       {"modem out zusimimsi:1,0", "zu_b in zudpd:1,0,30"},
       {"ok x2", "ok"}},
      {"a send the library warns of",
       {{I, kTag, "[SKT][PS1:1] Tx to socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT][PS1:1] Data:[zudpd:1,0,30]"},
        {W, kTag, "[SKT][PS1:1] " + send_failed}},
       {"zu_a out zudpd:1,0,30"},
       {"failed: " + send_failed}},
      {"a send followed by another line of its thread",
       {{I, kTag, "[SKT][PS1:1] Tx to socket[zu_a]-fd:5, len:13"},
        {I, kTag, "[SKT][PS1:1] Data:[zudpd:1,0,30]"},
        {I, kTag, "[SKT][PS1:1] Rx from socket[zu_a]-fd:5 timeout"}},
       {"zu_a out zudpd:1,0,30"},
       {"ok"}},
  };
  for (const Case &c : cases) {
    for (const char *layout : {"threadtime", "brief", "long"}) {
      SCOPED_TRACE(std::string(c.name) + " in " + layout);
      Recorder found = read(logcat({layout}, c.lines));
      EXPECT_EQ(found.messages, c.messages);
      EXPECT_EQ(found.outcomes, c.outcomes);
    }
  }
}

// The text forms engineers paste, made by hand from lines as the viewers
// show them: Android Studio's Logcat window (standard and compact views) and
// pidcat's output, with and without its colours.
char level_letter(int priority) { return "??VDIWEF"[priority]; }

std::string padded(std::string text, size_t width) {
  text.resize(std::max(width, text.size()), ' ');
  return text;
}

std::string studio_time(size_t index) {
  std::string millis = std::to_string(15 + index);
  return "09:26:53." + std::string(3 - millis.size(), '0') + millis;
}

std::string studio(const std::vector<Line> &lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i) {
    text += "2026-03-14 " + studio_time(i) + "  24970-24971 " + padded(lines[i].tag, 23) + " " +
            padded("com.example.zud", 36) + " " + level_letter(lines[i].priority) + "  " + lines[i].message + "\n";
  }
  return text;
}

std::string compact(const std::vector<Line> &lines) {
  std::string text;
  for (size_t i = 0; i < lines.size(); ++i)
    text += studio_time(i) + "  " + level_letter(lines[i].priority) + "  " + lines[i].message + "\n";
  return text;
}

// pidcat's tag column, 23 wide, is blank where the tag repeats; colour
// paints the tag and boxes the level.
std::string pidcat(const std::vector<Line> &lines, bool colour = false) {
  std::string text;
  std::string last_tag;
  for (const Line &line : lines) {
    std::string tag = line.tag == last_tag ? std::string(23, ' ') : std::string(23 - strlen(line.tag), ' ') + line.tag;
    std::string level = std::string(" ") + level_letter(line.priority) + " ";
    if (colour) {
      tag = "\x1b[38;5;75m" + tag + "\x1b[0m";
      level = "\x1b[30;42m" + level + "\x1b[0m";
    }
    last_tag = line.tag;
    text += tag + " " + level + " " + line.message + "\n";
  }
  return text;
}

TEST(LogReader, ReadsThePastedForms) {
  const std::pair<const char *, std::string> forms[] = {
      {"Studio", studio(kExchange)},
      {"Studio's compact view", compact(kExchange)},
      {"pidcat", pidcat(kExchange)},
      {"pidcat in colour", pidcat(kExchange, true)},
  };
  for (const auto &[name, text] : forms) {
    SCOPED_TRACE(std::string(name) + "\n" + text);
    Recorder found = read(text);
    EXPECT_EQ(found.messages, kExchangeRows);
    ASSERT_EQ(found.notices.size(), 1u);
    EXPECT_TRUE(found.notices[0].starts_with("(WARNING) Tx to socket[zu_ipsec]")) << found.notices[0];
  }
}

// What each pasted form shows beyond the exchange: the lines a message goes
// on with, the process, the tag a blank column repeats.
TEST(LogReader, ReadsWhatThePastedFormsShow) {
  const std::string tx = "[SKT] Tx to socket[zu_a]-fd:5, len:13";
  const std::string tx_line_end = "[SKT] Tx to socket[zu_a]-fd:5, len:14";
  const std::string studio_indent(studio({{I, kTag, ""}}).size() - 1, ' ');  // to the message's column
  const std::string pidcat_indent(28, ' ');
  struct Case {
    const char *name;
    std::string text;
    Rows messages;
    Rows processes;  // of each message
    Rows names;      // of the processes the text names
    size_t notices = 0;
    Rows outcomes = {};  // of each message, where the case is about them
  };
  const Case cases[] = {
      {"Studio: a message's next lines indented to its column",
       studio({{I, kTag, "[MDLK] zu_mdlk_write end, ret:15, buf:[zusimimsi:1,0"}}) + studio_indent + "](15)\n" +
           studio({{I, kTag, tx_line_end}, {I, kTag, "[SKT] Data:[zudpd:1,0,30"}}) + studio_indent + "]\n",
       {"modem out zusimimsi:1,0\n", "zu_a out zudpd:1,0,30\n"},
       {"com.example.zud", "com.example.zud"},
       {"24970 com.example.zud @1"}},
      {"Studio: a process without a package, the time alone, no package column, assert",
       "09:26:53.015  24970-24971 [duri_va]               pid-24970                            I  " + tx +
           "\n09:26:53.016  24970-24971 [duri_va]               pid-24970                            I  "
           "[SKT] Data:[zudpd:1,0,30]\n"
           "09:26:53.017  24970 [duri_va]  A  [MDLK] (ERROR) write failed for 5 times! restart daemon\n",
       {"zu_a out zudpd:1,0,30"},
       {""},
       {},
       1},
      {"Studio's compact view: the lines of other tags show no sub-tag",
       compact({{I, "Other", "Data:[zudpd:9]"}, {I, kTag, tx_line_end}, {I, kTag, "[SKT] Data:[zudpd:1,0,"}}) +
           std::string(17, ' ') + "30]\n",
       {"zu_a out zudpd:1,0,\n30"},
       {""},
       {}},
      {"pidcat: a message wrapped at the terminal's width goes on without a line end",
       pidcat({{I, kTag, tx}, {I, kTag, "[SKT] Data:[zudpd:1,"}}) + pidcat_indent + "0,30]\n",
       {"zu_a out zudpd:1,0,30"},
       {""},
       {}},
      {"pidcat: a blank tag column repeats the tag before, the library's or another's",
       pidcat({{I, kTag, tx}, {I, kTag, "[SKT] Data:[zudpd:1,0,30]"}, {I, "Other", "x"},
               {I, "Other", "[SKT] Data:[zudpd:9,9,9]"}}),
       {"zu_a out zudpd:1,0,30"},
       {""},
       {}},
      {"pidcat: a process's end settles what waits for it, a start names the process",
       pidcat({{I, kTag, tx}, {I, kTag, "[MDLK] zu_mdlk_write end, ret:-1, buf:[zusimimsi:1,0](14)"}}) + "\n" +
           pidcat_indent + "Process com.example.zud (PID: 24970) ended\n\n" + pidcat_indent +
           "Process com.example.zud created for com.example.zud/.Main\n" + pidcat_indent +
           "PID: 24971   UID: 10123   GIDs: 3003\n" + pidcat({{I, kTag, "[SKT] Data:[zudpd:1,0,30]"}}),
       {"modem out zusimimsi:1,0", "- - zudpd:1,0,30"},
       {"", ""},
       {"24971 com.example.zud @7"},
       0,
       {"failed", "ok"}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::string(c.name) + "\n" + c.text);
    Recorder found = read(c.text);
    EXPECT_EQ(found.messages, c.messages);
    EXPECT_EQ(found.processes, c.processes);
    EXPECT_EQ(found.names, c.names);
    EXPECT_EQ(found.notices.size(), c.notices);
    if (!c.outcomes.empty()) {
      EXPECT_EQ(found.outcomes, c.outcomes);
    }
  }
}

// logcat prints an entry whose text holds a line end as several lines
// with the same header; they are one message.
TEST(LogReader, JoinsTheLinesOfOneEntry) {
  const std::vector<Line> lines = {
      {I, kTag, "[MDLK] zu_mdlk_write end, ret:15, buf:[zusimimsi:1,0\n](15)"},
      {I, kTag, "[SKT] Rx from socket[zu_a]-fd:5, len:22"},
      {I, kTag, "[SKT] Data:[zusimimsi:1,0\nzudpd:1]"},
  };
  std::vector<Line> multi = lines;
  for (Line &line : multi) {
    for (size_t at; (at = line.message.find("\\n")) != std::string::npos;) line.message.replace(at, 2, "\n");
  }
  for (const char *layout : {"threadtime", "brief", "time", "long", "process", "thread", "uid"}) {
    SCOPED_TRACE(layout);
    Recorder found = read(logcat({layout}, multi));
    EXPECT_EQ(found.messages, (Rows{"modem out zusimimsi:1,0\n", "zu_a in zusimimsi:1,0\nzudpd:1"}));
  }
  // In the long layout the next header ends a message left open, as a
  // blank line does: it is no line of that message.
  EXPECT_EQ(read("[ 03-14 09:26:53.015  1234: 1240 I/[duri_va] ]\n[SKT] Data:[zudpd:1,\n"
                 "[ 03-14 09:26:53.016  1234: 1240 I/[duri_va] ]\n[SKT] Data:[zudpd:1,0,30]\n\n")
                .messages,
            (Rows{"- - zudpd:1, (cut)", "- - zudpd:1,0,30"}));
}

// The log's marks of dropped entries: of a process of the library a
// notice, and a gap no data line pairs across; of others, nothing.
TEST(LogReader, MarksOfDroppedEntriesOfTheLibrarysProcesses) {
  const std::vector<Line> lines = {
      {I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13"},
      {I, "chatty", "uid=1000(system) zud expire 12 lines"},
      {I, kTag, "[SKT] Data:[zudpd:1,0,30]"},
      {I, "chatty", "uid=1000 zud identical 1 line"},
      {I, "liblog", "3"},
  };
  for (const char *layout : {"threadtime", "brief", "time", "uid"}) {
    SCOPED_TRACE(layout);
    std::string text = logcat({layout}, lines);
    // Another process's mark, as a device writes it, stays quiet.
    text += std::string(layout) == "brief" ? "I/chatty  ( 1111): uid=1000(system) watchdog expire 2 lines\n"
                                           : "03-14 09:26:54.000  1111  2371 I chatty  : uid=1000(system) watchdog "
                                             "expire 2 lines\n";
    Recorder found = read(text);
    EXPECT_EQ(found.messages, Rows{"- - zudpd:1,0,30"});
    EXPECT_EQ(found.drops, (Rows{"expire 12 zud @3", "identical 1 zud @5", "liblog 3  @6"}));
  }
}

TEST(LogReader, OnlyTheLibrarysOwnEntriesAreMessages) {
  std::string quoted = "[ 03-14 09:26:53.010  1234: 1240 I/Uploader ]\n"
                       "I/[duri_va]( 1234): [SKT] Data:[zudpd:9,9,9]\n"
                       "\n"
                       "03-14 09:26:53.011  1234  1240 I Uploader: 03-14 09:26:53.000  1  2 I [duri_va]: "
                       "[SKT] Data:[zudpd:8,8,8]\n"
                       "03-14 09:26:53.012  1234  1240 I Echo: [duri_va]: [SKT] Data:[zudpd:7,7,7]\n"
                       "03-14 09:26:53.013  1234  1240 I Other: [SKT] Data:[zudpd:6,6,6]\n";
  std::string exchange = logcat({"threadtime"}, kExchange).substr(28);
  // Before the library's first entry, and after it.
  EXPECT_EQ(read(quoted + exchange).messages, kExchangeRows);
  EXPECT_EQ(read(exchange + quoted).messages, kExchangeRows);
}

TEST(LogReader, ClocksInferTheYearAndSegmentWhereTheyGoBack) {
  // 2025-12-31 23:59:59 UTC: a command, and its answer in the new year.
  constexpr int64_t kNewYearsEve = 1767225599;
  std::vector<Line> year_end = {{I, kTag, "[SKT][PS1:1] Tx to socket[zu_a]-fd:5, len:13", 0.9},
                                {I, kTag, "[SKT][PS1:1] Data:[zudpd=1,30]", 0.9},
                                {I, kTag, "[SKT][PS1:1] Rx from socket[zu_a]-fd:5, len:13", 1.1},
                                {I, kTag, "[SKT][PS1:1] Data:[zudpd:1,0,30]", 1.1}};
  Recorder found = read(logcat({"threadtime"}, year_end, kNewYearsEve));
  ASSERT_EQ(found.seconds.size(), 2u);
  EXPECT_NEAR(*found.seconds[1] - *found.seconds[0], 0.2, 1e-6);
  EXPECT_EQ(found.segments_of, (std::vector<size_t>{0, 0}));

  // A clock that goes back starts a segment: the data line after it is no
  // longer its traffic line's.
  std::vector<Line> back = {{I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13", 50},
                            {I, kTag, "[SKT] Data:[zudpd:1,0,30]", 50},
                            {I, kTag, "[SKT] Tx to socket[zu_a]-fd:5, len:13", 50},
                            {I, kTag, "[SKT] Data:[zudpd:1,0,30]", 10}};
  found = read(logcat({"time"}, back));
  EXPECT_EQ(found.messages, (Rows{"zu_a out zudpd:1,0,30", "- - zudpd:1,0,30"}));
  EXPECT_EQ(found.segments, (std::vector<SegmentStart>{SegmentStart::kFile, SegmentStart::kClockBack}));
  EXPECT_EQ(found.segments_of, (std::vector<size_t>{0, 1}));

  // logcat started again: its buffer's divider comes again.
  std::string text = logcat({"threadtime"}, kExchange);
  found = read(text + text);
  EXPECT_EQ(found.segments, (std::vector<SegmentStart>{SegmentStart::kFile, SegmentStart::kDivider}));
}

// A clock that goes back by less than the slack at each step has still gone
// back once it is a second behind the latest time.
TEST(LogReader, AClockCreepingBackStartsASegment) {
  std::vector<Line> lines;
  for (double at : {50.0, 49.6, 49.2, 48.8, 48.9}) lines.push_back({I, kTag, "[SKT] Data:[zudpd:1,0,30]", at});
  Recorder found = read(logcat({"time"}, lines));
  EXPECT_EQ(found.segments, (std::vector<SegmentStart>{SegmentStart::kFile, SegmentStart::kClockBack}));
  EXPECT_EQ(found.segments_of, (std::vector<size_t>{0, 0, 0, 1, 1}));
}

// logcat names each buffer as it begins, and with -D each switch between
// them: only a buffer begun again is a log started again.
TEST(LogReader, OnlyABufferBegunAgainStartsTheLogAgain) {
  struct Dividers {
    const char *name;
    std::vector<std::string> buffers;  // the dividers, each before an entry
    std::vector<SegmentStart> segments;
  };
  const std::vector<Dividers> cases = {
      {"main, system, main by switches", {"beginning of main", "beginning of system", "switch to main",
                                          "switch to system"},
       {SegmentStart::kFile}},
      {"main begun again, then system",
       {"beginning of main", "beginning of system", "beginning of main", "beginning of system"},
       {SegmentStart::kFile, SegmentStart::kDivider}},
  };
  const std::string entry = logcat({"threadtime"}, {{I, kTag, "[SKT] Data:[zudpd:1,0,30]"}}).substr(28);
  for (const Dividers &c : cases) {
    std::string text;
    for (const std::string &buffer : c.buffers) text += "--------- " + buffer + "\n" + entry;
    Recorder found = read(text);
    EXPECT_EQ(found.messages.size(), c.buffers.size()) << c.name;
    EXPECT_EQ(found.segments, c.segments) << c.name;
  }
}

// A repeat is the same entry: the same text at the same time from another
// thread, or another process, is an entry of its own.
TEST(LogReader, AnotherThreadsEntryInALaterSectionIsNoRepeat) {
  auto entry = [](int pid, int tid) {
    return "03-14 09:26:53.010 " + std::to_string(pid) + " " + std::to_string(tid) +
           " I [duri_va]: [SKT] Data:[zudpd:1,0,30]\n";
  };
  const std::string report = "------ SYSTEM LOG (logcat -v threadtime -d *:v) ------\n" + entry(100, 101) +
                             "------ TOMBSTONE (/data/tombstones/tombstone_00) ------\n"
                             "--------- tail end of log main\n" +
                             entry(100, 101) + entry(100, 102) + entry(200, 101);
  ReadCounts counts;
  Recorder found = read(report, 0, &counts);
  EXPECT_EQ(found.messages.size(), 3u);
  EXPECT_EQ(counts.repeats, 1u);
}

TEST(LogReader, ABugReportsRepeatsAreReportedOnce) {
  std::string log = logcat({"threadtime", "printable", "uid"}, kExchange).substr(28);
  std::string report = "== dumpstate: 2026-03-14 09:27:00\n"
                       "------ SYSTEM LOG (logcat -v threadtime -v printable -v uid -d *:v) ------\n" +
                       log + log +  // twice in one section: not repeats
                       "------ TOMBSTONE (/data/tombstones/tombstone_00) ------\n"
                       "--------- tail end of log main\n" +
                       log;
  ReadCounts counts;
  Recorder found = read(report, 0, &counts);
  EXPECT_EQ(found.messages.size(), 2 * kExchangeRows.size());
  EXPECT_EQ(counts.repeats, kExchange.size() - 2);
}

// The pid the formatter shows: this process's.
const std::string kPid = std::to_string(getpid());

// Lines of other tags that name the pid of the library's lines.
std::vector<Line> started_processes() {
  return {{I, "ActivityManager", "Start proc " + kPid + ":com.example.imsd/u0a17 for service com.example.imsd/.Ims"},
          {I, "Uploader", "quoting: Start proc " + kPid + ":com.example.fake/u0a9 for service x"},
          {I, "ActivityManager", "Start proc com.example.phone for broadcast x/.Y: pid=7 uid=1001 gids={1}"},
          {I, "ActivityManager", "Start proc " + kPid + ":com.example.imsd/u0a17 for service com.example.imsd/.Ims"}};
}

TEST(LogReader, NamesProcessesTheActivityManagerStarts) {
  // A start line names the pid of the library's entries, in each layout
  // that shows tags, wherever the blocks are cut.
  for (const char *layout : {"threadtime", "brief", "time", "long", "process", "thread"}) {
    for (size_t chunk : {0, 7, 4096}) {
      SCOPED_TRACE(std::string(layout) + " " + std::to_string(chunk));
      std::vector<Line> lines = started_processes();
      lines.insert(lines.end(), kExchange.begin(), kExchange.end());
      std::string text = logcat({layout}, lines);
      Recorder found = read(text, chunk);
      EXPECT_EQ(found.messages, kExchangeRows);
      if (std::string(layout) == "thread") {  // shows no tag: nothing to trust
        EXPECT_TRUE(found.names.empty());
        continue;
      }
      // Given once per pid while it keeps its name, with its line.
      size_t imsd_line = std::string(layout) == "long" ? 3 : 2;
      size_t phone_line = std::string(layout) == "long" ? 9 : 4;
      EXPECT_EQ(found.names, (Rows{kPid + " com.example.imsd @" + std::to_string(imsd_line),
                                   "7 com.example.phone @" + std::to_string(phone_line)}));
      EXPECT_EQ(found.processes, Rows(kExchangeRows.size(), "com.example.imsd"));
    }
  }
  // Another boot: logcat begins its buffer again, and the pids are other
  // processes until named again.
  std::string named = logcat({"threadtime"}, started_processes());
  Recorder found = read(named + logcat({"threadtime"}, kExchange));
  EXPECT_EQ(found.processes, Rows(kExchangeRows.size(), ""));
  EXPECT_EQ(found.names.size(), 2u);

  // However many pids a capture names, and however long a name, the names
  // stay bounded.
  std::string many = "I/ActivityManager(  307): Start proc 1:" + std::string(kMaxProcessNameBytes + 1, 'x') +
                     "/u0a1 for service x\n";
  for (size_t pid = 2; pid < kMaxNamedPids + 10; ++pid)
    many += "I/ActivityManager(  307): Start proc " + std::to_string(pid) + ":app/u0a1 for service x\n";
  found = read(many, 4096);
  EXPECT_EQ(found.names.size(), kMaxNamedPids);
  EXPECT_EQ(found.names.front(), "2 app @2");
}

TEST(LogReader, NamesProcessesFromABugReportsProcessTable) {
  std::string log = logcat({"threadtime", "printable", "uid"}, kExchange).substr(28);
  // A table of threads (the main thread's row names the process), and an
  // older table whose rows hold a state its header does not name.
  std::string threads = "------ PROCESSES AND THREADS (ps -A -T -Z -O pri,nice,rtprio,sched,pcy,time) ------\n"
                        "LABEL                          USER   PID   TID  PPID     VSZ    RSS WCHAN  ADDR S PRI  NI "
                        "RTPRIO SCH PCY     TIME CMD\n"
                        "u:r:init:s0                    root     1     1     0 1 2 0 0 S 19 0 - 0 fg 00:00:09 init\n"
                        "u:r:imsd:s0                    radio " + kPid + " " + kPid + " 1 1 2 0 0 S 19 0 - 0 fg 00:00:01 imsd\n"
                        "u:r:imsd:s0                    radio " + kPid + " 12 1 1 2 0 0 S 19 0 - 0 fg 00:00:00 "
                        "Binder:0_1\n"
                        "------ 0.041s was the duration of 'PROCESSES AND THREADS' ------\n";
  const std::string old_header = "USER     PID   PPID  VSIZE  RSS   PCY  WCHAN    PC         NAME\n";
  std::string old_table = "------ PROCESSES (ps -P) ------\n" + old_header +
                          "radio     812   1     8908   712  fg  ffffffff 00000000 S /system/bin/rild\n"
                          "not a row\n"
                          "radio     813   1     8908   712  fg  ffffffff 00000000 S after_the_table\n";
  std::string report = "== dumpstate: 2026-03-14 09:27:00\n"
                       "------ SYSTEM LOG (logcat -v threadtime -v printable -v uid -d *:v) ------\n" +
                       log + threads + old_table;
  Recorder found = read(report, 5);
  EXPECT_EQ(found.messages, kExchangeRows);
  // After the log: the names come after its messages.
  EXPECT_EQ(found.processes, Rows(kExchangeRows.size(), ""));
  const size_t first = std::count(log.begin(), log.end(), '\n') + 5;
  EXPECT_EQ(found.names, (Rows{"1 init @" + std::to_string(first), kPid + " imsd @" + std::to_string(first + 1),
                               "812 rild @" + std::to_string(first + 6)}));
  // Before it, the messages carry them: the sections are one boot.
  found = read("------ PROCESSES (ps -P) ------\n" + old_header +
               "radio     " + kPid + "   1     8908   712  fg  ffffffff 00000000 S /system/bin/imsd\n"
               "------ SYSTEM LOG (logcat -v threadtime) ------\n" + log);
  EXPECT_EQ(found.processes, Rows(kExchangeRows.size(), "imsd"));
}

TEST(LogReader, ALineLongerThanAnEntryIsUnreadableAndMemoryStaysBounded) {
  std::string text = logcat({"threadtime"}, kExchange);
  std::string long_line(kMaxLineBytes + 1, 'x');
  std::string input = long_line + "\n" + text + long_line;
  for (size_t chunk : {0, 4096}) {
    ReadCounts counts;
    Recorder found = read(input, chunk, &counts);
    EXPECT_EQ(found.messages, kExchangeRows);
    size_t lines = 1 + std::count(text.begin(), text.end(), '\n') + 1;
    EXPECT_EQ(found.unreadable_lines, (std::vector<size_t>{1, lines})) << chunk;
    EXPECT_EQ(counts.unreadable, 2u);
  }
}

// Captures of real devices that never ran the library (ZU_REAL_LOGS names
// their folder): nothing is found in them, and the library's lines are
// found among theirs, in the layout of each.
TEST(RealCaptures, FindNothingButTheLibrarysLines) {
#ifndef ZU_REAL_LOGS
  GTEST_SKIP() << "this build names no folder of real captures";
#else
  std::filesystem::directory_iterator folder(ZU_REAL_LOGS);
  size_t files = 0;
  for (const auto &file : folder) {
    if (file.path().extension() != ".txt") continue;
    std::ifstream in(file.path(), std::ios::binary);
    std::string capture((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    SCOPED_TRACE(file.path().filename().string());
    ReadCounts counts;
    Recorder found = read(capture, 4096, &counts);
    EXPECT_TRUE(found.messages.empty());
    EXPECT_TRUE(found.notices.empty());
    EXPECT_EQ(counts.library_lines, 0u);
    EXPECT_EQ(counts.unreadable, 0u);
    // Every process the activity manager starts is named.
    size_t starts = 0;
    for (size_t at = capture.find("ActivityManager"); at != std::string::npos;
         at = capture.find("ActivityManager", at + 1)) {
      starts += capture.compare(capture.find_first_not_of("(0123456789 ):", at + 15), 11, "Start proc ") == 0;
    }
    EXPECT_EQ(found.names.size(), starts);
    // The exchange in the middle, in the capture's own layout and line ends.
    bool brief = file.path().filename().string().starts_with("brief");
    std::string exchange = logcat({brief ? "brief" : "threadtime"}, kExchange).substr(28);
    size_t middle = capture.find('\n', capture.size() / 2) + 1;
    if (capture.find("\r\r\n") != std::string::npos) {
      std::string ends;
      for (char c : exchange) ends += c == '\n' ? std::string("\r\r\n") : std::string(1, c);
      exchange = ends;
    }
    EXPECT_EQ(read(capture.substr(0, middle) + exchange + capture.substr(middle), 4096).messages, kExchangeRows);
    ++files;
  }
  EXPECT_GT(files, 0u);
#endif
}

// The records of a capture are the same wherever its reads are cut: a pipe
// (adb logcat | zu log) delivers a few bytes at a time.
TEST(LogReaderReadBoundaries, RecordsDoNotDependOnWhereTheReadsAreCut) {
  // After the library's first entry, another tag's long-format entry quotes
  // a traffic line of the library: no data line may pair with it.
  const std::string quoting_traffic =
      "03-14 09:26:53.000  1234  1240 I [duri_va]: [SKT] Rx from socket[zu_b]-fd:6 timeout\n"
      "[ 03-14 09:26:53.010  1234: 1240 I/Uploader ]\n"
      "03-14 09:26:53.010  1234  1240 I [duri_va]: [SKT] Tx to socket[zu_a]-fd:5, len:13\n"
      "\n"
      "03-14 09:26:53.020  1234  1240 I [duri_va]: [SKT] Data:[zudpd:1,0,30]\n";
  const std::pair<const char *, std::string> captures[] = {
      {"a long-format entry of another tag quoting a traffic line", quoting_traffic},
      {"the exchange in the long layout", logcat({"long"}, kExchange)},
      {"the exchange in the brief layout", logcat({"brief"}, kExchange)},
      {"the exchange in pidcat's colours", pidcat(kExchange, true)},
      {"the exchange in Studio's compact view", compact(kExchange)},
  };
  EXPECT_EQ(read(quoting_traffic).messages, Rows{"- - zudpd:1,0,30"});
  for (const auto &[name, text] : captures) {
    const Recorder whole = read(text);
    for (size_t chunk = 1; chunk <= 16; ++chunk) {
      SCOPED_TRACE(std::string(name) + ", chunks of " + std::to_string(chunk));
      const Recorder cut = read(text, chunk);
      EXPECT_EQ(cut.messages, whole.messages);
      EXPECT_EQ(cut.notices, whole.notices);
      EXPECT_EQ(cut.segments, whole.segments);
    }
  }
}

}  // namespace
}  // namespace zu::logread
