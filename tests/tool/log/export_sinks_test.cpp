// The export sink and the redacting sink in process, on hand-made records:
// the rows of each table as JSON, read back.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "export_sink.h"
#include "json.h"
#include "redaction.h"
#include "sink_fixtures.h"

namespace zu::test {
namespace {

using logread::Direction;
using tool::Json;
using namespace tool::exporting;

// The tables of one capture, written to memory.
class Tables {
 public:
  Tables() : sink_(streams(), CaptureFile{"c1", "capture.txt", {}, 10, "ab", "utf-8", {}, {}, 0}, spool_) {}
  ExportSink &sink() { return sink_; }
  // The rows of table, after the sink's end.
  std::vector<Json> rows(TableIndex table) {
    std::vector<Json> parsed;
    std::string text = memory_[table].text();
    // Only rows ended by a newline are parsed, so text after the last newline would not show up as
    // a row.
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
      parsed.push_back(Json::parse(text.substr(at, end - at)));
    return parsed;
  }

 private:
  TableStreams streams() {
    TableStreams files{};
    for (size_t i = 0; i < kTableCount; ++i) files[i] = memory_[i].file();
    return files;
  }
  // Declared before sink_, as is spool_, because members are built in this order: the streams must
  // exist when streams() takes their files for the sink's constructor, and they outlive the sink
  // on destruction.
  std::array<MemoryStream, kTableCount> memory_;
  Spool spool_{false};
  ExportSink sink_;
};

// Sets a priority and a text but no kind; the test reads the kind back from the notices table.
logread::LogNotice failed_send_warning(size_t line_number) {
  logread::LogNotice notice;
  notice.file = Messages::kFile;
  notice.line_number = line_number;
  notice.priority = 'W';
  notice.text = "(WARNING) Tx to socket[zu_ipsec]-fd:5 failed, length should be 16, rtn: -1";
  return notice;
}

// Messages are numbered from 0 in the order given, and the notice between them takes no number:
// the commands are 0 and 1, the answer 2, the two attach indications 3 and 4, the masked command
// 5.
TEST(ExportSink, WritesTypedRowsPairsAndTheOutcomeOfEachMessage) {
  Messages made;
  Tables tables;
  ExportSink &sink = tables.sink();
  sink.message(made.make("ipsecdpd=1,0,30", 1, "03-14 09:26:53.000", 0, 100, "zu_ipsec", Direction::kOut));
  // A send the reader found failed (the warning that follows it says so).
  logread::LogMessage failed = made.make("ipsecdpd=1,0,30", 2, "03-14 09:26:53.010", 0, 100, "zu_ipsec", Direction::kOut);
  failed.failed = true;
  sink.message(failed);
  sink.notice(failed_send_warning(3));
  sink.message(made.make("ipsecdpd:ok", 4, "03-14 09:26:53.042", 0, 100, "zu_ipsec", Direction::kIn));
  sink.message(made.make("+zuattach:1,\"ims\",3,0,\"a\",\"b\",\"c\",1,2", 5, "03-14 09:26:53.050"));
  sink.message(made.make("+zuattach:1,\"ims\",3,1,5,-3", 6, "03-14 09:26:53.060"));
  sink.message(made.make("zusimimsi=1,\"***\"", 7, "", std::nullopt, 100, std::nullopt, Direction::kUnknown, true));
  // Seven lines are the six messages and the one notice, numbered 1 to 7 above.
  sink.lines_read(7);
  ASSERT_TRUE(sink.end());

  std::vector<Json> messages = tables.rows(kMessages);
  ASSERT_EQ(messages.size(), 6u);
  // Keyed by seq so that the checks below do not depend on the order in which the rows were
  // written.
  std::map<int64_t, Json> by_seq;
  for (const Json &row : messages) by_seq[row["seq"].get<int64_t>()] = row;
  EXPECT_EQ(by_seq[0]["outcome"], "ok");
  EXPECT_EQ(by_seq[1]["outcome"], "failed");
  EXPECT_EQ(by_seq[2]["outcome"], "ok");
  EXPECT_EQ(by_seq[5]["ts"], nullptr);
  EXPECT_EQ(by_seq[5]["ts_quality"], "none");
  EXPECT_EQ(by_seq[0]["params"], "1,0,30");
  // An absent value is written as null rather than left out, like ts in row 5, so a row has as
  // many keys as its table has columns.
  for (const Json &row : messages) EXPECT_EQ(row.size(), kTables[kMessages].columns.size()) << row;

  // The first command is answered, 42 ms on; the failed one never went out,
  // so no answer waits for it; the masked one waits for ever.
  std::vector<Json> pairs = tables.rows(kPairs);
  // Both sends have the same text, so the latency shows which one took the answer: from 53.000 to
  // 53.042 is 42000 us, while the failed send at 53.010 would have given 32000. The two
  // indications open no pair.
  ASSERT_EQ(pairs.size(), 2u);
  EXPECT_EQ(pairs[0]["command_seq"], 0);
  EXPECT_EQ(pairs[0]["answer_seq"], 2);
  EXPECT_EQ(pairs[0]["latency_us"], 42000);
  EXPECT_EQ(pairs[1]["command_seq"], 5);
  EXPECT_EQ(pairs[1]["unanswered"], true);
  EXPECT_EQ(pairs[1]["latency_us"], nullptr);

  // p5 is a text of one IND_ATTACH and a number of the other; the masked p2 has no value.
  std::vector<std::string> p5, masked;
  for (const Json &row : tables.rows(kFields)) {
    // dump() keeps the quotes of a text and writes null for no value, so the strings compared
    // below show the JSON type as well as the value.
    if (row["field"] == "p5") p5.push_back(row["declared_type"].get<std::string>() + " " + row["integer_value"].dump() + " " + row["text_value"].dump());
    if (row["seq"] == 5) masked.push_back(row["field"].get<std::string>() + " " + row["text_value"].dump() + " " + row["hidden"].dump());
  }
  EXPECT_EQ(p5, (std::vector<std::string>{"text null \"a\"", "u32 5 null"}));
  // p1 has no text either, as its value is the number 1; only the hidden flag tells a masked value
  // from one of another type.
  EXPECT_EQ(masked, (std::vector<std::string>{"p1 null false", "p2 null true"}));

  std::vector<Json> notices = tables.rows(kNotices);
  ASSERT_EQ(notices.size(), 1u);
  EXPECT_EQ(notices[0]["kind"], "warning");
  std::vector<Json> captures = tables.rows(kCaptures);
  ASSERT_EQ(captures.size(), 1u);
  EXPECT_EQ(captures[0]["messages"], 6);
  EXPECT_EQ(captures[0]["lines"], 7);
  // The stamps above carry a month and a day but no year.
  EXPECT_EQ(captures[0]["time_layout"], "month_day");
}

// What a redacting sink hands on.
class Seen : public logread::LogSink {
 public:
  // Flattens a message into one string, the line, then the hidden names, then the record's own
  // value, so that one comparison covers all three.
  void message(const logread::LogMessage &message) override {
    std::string row(message.line);
    for (const char *name : message.hidden) row += std::string(" -") + name;
    // The parsed record carries the value a second time, so masking the line alone would still
    // show it here. The type is checked before that body is read.
    if (message.record && message.record->type == CMD_SIMIMSI)
      row += std::string(" p2=") + message.record->body.cmd_emget.p2;
    rows.push_back(row);
  }
  void notice(const logread::LogNotice &notice) override { rows.emplace_back(notice.text); }
  std::vector<std::string> rows;
};

TEST(RedactingSink, HidesEveryValueTheMaskedFormHidesBehindOneTokenPerValue) {
  const tool::RedactionKey key("sixteen key bytes"), other("another key, 16+");
  const std::string imsi = "001010123456789";
  // The same value gives the same token under one key and a different one under another key, so
  // rows can be matched without showing the value.
  const std::string token = key.token(imsi);
  EXPECT_EQ(token, key.token(imsi));
  EXPECT_NE(token, other.token(imsi));
  EXPECT_EQ(token.size(), 2u + 32u);

  Messages made;
  Seen seen;
  tool::RedactingSink sink(key, seen);
  sink.message(made.make("zusimimsi=1,\"" + imsi + "\""));
  // Hidden numbers become 0 and are named in hidden, while hidden texts become tokens. Here p3, p4
  // and p7 go from 3, 0, 1 to 0, 0, 0; p4 is listed although its digit stays the same.
  sink.message(made.make("ipsecattach=1,0,3,0,\"epdg\",\"" + imsi + "@nai\",1"));
  // A line cut before its closing quote, with no record to tell where its values are: the whole
  // line is expected back as one token.
  logread::LogMessage cut = made.make("zusimimsi=1,\"" + imsi);
  cut.cut = true;
  cut.record.reset();
  sink.message(cut);
  sink.message(made.make("zusimimsi:1,0"));          // nothing hidden
  logread::LogNotice notice;
  // In free text only the subscriber number is replaced and the words around it stay. Its token is
  // the one the first message got, so the two rows can still be linked.
  const std::string warning = "(WARNING) no subscriber " + imsi + " here";
  notice.text = warning;
  sink.notice(notice);

  EXPECT_EQ(seen.rows, (std::vector<std::string>{
                           "zusimimsi=1,\"" + token + "\" p2=" + token,
                           "ipsecattach=1,0,0,0,\"" + key.token("epdg") + "\",\"" + key.token(imsi + "@nai") +
                               "\",0 -p3 -p4 -p7",
                           key.token("zusimimsi=1,\"" + imsi),
                           "zusimimsi:1,0",
                           "(WARNING) no subscriber " + token + " here",
                       }));
}

}  // namespace
}  // namespace zu::test
