/*
 * Checks what zu_msg_sensitive_print logs for a record and the line that belongs to it. Most
 * records come from zu_msg_parse, the others are created and filled by hand to reach states that
 * no line produces. A test that expects output first puts a ReleaseBuild in scope, then captures
 * the log or records the slot call, prints, and compares text, priority and tag. The return value
 * tells whether a log call was made: 1 even if the slot is silenced, 0 for other build types and
 * null arguments. The table of cases serves both the release test and the one for other builds.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "support/log_capture.h"
#include "support/properties.h"
#include "support/slot_recorder.h"
#include "zu/msg.h"

namespace {

using zu::test::LogCapture;
using zu::test::PropertyOverride;
using zu::test::ReleaseBuild;
using zu::test::SlotRecorder;

// The expected text follows the parsed record and not the characters of the line. A port given as
// 70000 is stored in 16 bits and shows as 70000 - 65536 = 4464, single quotes become double ones,
// and missing texts appear as "".
struct Case {
  // Used twice: parsed into the record and passed to the print call, which reports its length.
  const char *line;
  const char *logged;  // the message after "[ZUA] ", without its "(length)"
};

// One or more lines for every row of the masked forms, and lines of types
// that are always logged whole.
const Case kCases[] = {
    // hidden tail right behind the prefix
    {"+zuikedecryptadd:3,1a2b3c4d,aes-cbc", "[+zuikedecryptadd:***]"},
    {"+zuikedecryptdel:3,1a2b3c4d", "[+zuikedecryptdel:***]"},
    {"+zuespdecryptadd:3,c1f0a2b3,esp", "[+zuespdecryptadd:***]"},
    {"+zuespdecryptdel:3,c1f0a2b3", "[+zuespdecryptdel:***]"},
    {"ipseceauth=\"0a1b\",\"f9e8\",\"1122\"", "[ipseceauth=***]"},
    {"ipsecikedecryptadd=3,1a2b,9c8d", "[ipsecikedecryptadd=***]"},
    {"ipsecikedecryptdel=3,1a2b", "[ipsecikedecryptdel=***]"},
    {"ipsecespdecryptadd=3,c1f0", "[ipsecespdecryptadd=***]"},
    {"ipsecespdecryptdel=3,c1f0", "[ipsecespdecryptdel=***]"},
    // lists hidden, counts shown
    {"+zupcscf:1,\"ims\",0,2,1,\"10.177.0.34\",\"10.177.0.35\",\"2001:db8::1\"", "[+zupcscf:1,\"ims\",0,2,1,***]"},
    {"+zudns:1,\"ims\",7,0,0", "[+zudns:1,\"ims\",7,0,0,***]"},
    // 16-bit numbers are shown as stored
    {"+zuwdrvkeepalive:1,20,0,\"192.168.1.23\",4500,\"203.0.113.17\",70000",
     "[+zuwdrvkeepalive:1,20,0,\"***\",4500,\"***\",4464]"},
    // the attach variant: p4 0 is masked, any other p4 is logged whole
    {"+zuattach:1,\"ims\",0,0,\"10.45.0.7\",\"\",\"epdg.example.org\",1,1400",
     "[+zuattach:1,\"ims\",0,0,\"***\",\"\",\"***\",1,1400]"},
    {"+zuhol:2,'ims',0,0,a,b,c,3,4", "[+zuhol:2,\"ims\",0,0,\"***\",\"***\",\"***\",3,4]"},
    {"+zuattach:1,\"ims\",0,1,6,-1", "[+zuattach:1,\"ims\",0,1,6,-1]"},
    {"+zuhol:1,\"ims\",0,9,6,-1", "[+zuhol:1,\"ims\",0,9,6,-1]"},
    {"zuhol=1,\"ims\",1,\"epdg.example.org\",0,1,0,3,\"10.45.0.7\",\"fe80::1\"",
     "[zuhol=1,\"ims\",1,\"epdg.example.org\",0,1,0,3,\"***\",\"***\"]"},
    {"ipsecattach=1,0,2,1,\"nai@example.org\",\"ims\",1400", "[ipsecattach=1,0,***]"},
    {"ipsecpcscf=1,0,2,0,\"10.177.0.34\",\"10.177.0.35\"", "[ipsecpcscf=1,0,***]"},
    {"ipsecrestore=4,5", "[ipsecrestore=4,5,***]"},
    {"ipsecdns=1,0,1,1,\"10.177.0.1\",\"2001:db8::1\"", "[ipsecdns=1,0,***]"},
    {"ipseckeepalive=1,0,20,1,\"192.168.1.23\",4500,\"203.0.113.17\",4500", "[ipseckeepalive=1,0,***]"},
    {"zuemset=1,\"epdg_fqdn\",\"epdg.example.org\"", "[zuemset=1,\"epdg_fqdn\",\"***\"]"},
    {"zuemget:1,\"epdg_fqdn\",\"epdg.example.org\"", "[zuemget:1,\"epdg_fqdn\",\"***\"]"},
    {"zusimeauth=1,\"0a1b2c\",\"f9e8d7\"", "[zusimeauth=1,\"***\",\"***\"]"},
    // a hidden text shows "***" only when it holds something
    {"zusimimsi=1,\"abc\"", "[zusimimsi=1,\"***\"]"},
    {"zusimimsi=1,\"\"", "[zusimimsi=1,\"\"]"},
    {"zusimimsi=1", "[zusimimsi=1,\"\"]"},
    {"zusimimei=1,356938035643809", "[zusimimei=1,\"***\"]"},
    {"zusimimpi=1,\"310260123456789@ims.example.org\"", "[zusimimpi=1,\"***\"]"},
    {"zusimplmn=1,\"310260\"", "[zusimplmn=1,\"***\"]"},
    {"zusimmcc=1,\"310\"", "[zusimmcc=1,\"***\"]"},
    {"zusimmnc=1,\"260\"", "[zusimmnc=1,\"***\"]"},
    {"zuwifiapmac=1,\"a4:2b:b0:c1:9e:7d\"", "[zuwifiapmac=1,\"***\"]"},
    {"zuwifiaddrv4=1,\"192.168.1.23\"", "[zuwifiaddrv4=1,\"***\"]"},
    {"zuwifiaddrv6=1,\"fe80::1\"", "[zuwifiaddrv6=1,\"***\"]"},
    {"zuhplmn=1,\"310260\"", "[zuhplmn=1,\"***\"]"},
    {"zuoplmn=1,\"310260,310410\"", "[zuoplmn=1,\"***\"]"},
    {"zusim=1,\"310260123456789\",\"356938035643809\",\"310260\",\"8901260\",1",
     "[zusim=1,\"***\",\"***\",\"***\",\"***\",1]"},
    {"zuwifi=1,\"wlan0\",\"a4:2b:b0:c1:9e:7d\",\"192.168.1.23\",\"fe80::1\",\"HomeNet\"",
     "[zuwifi=1,\"wlan0\",\"***\",\"***\",\"***\",\"HomeNet\"]"},
    {"zuwifinatt=1,1,\"192.168.1.23\",4500,\"203.0.113.17\",65536,20", "[zuwifinatt=1,1,\"***\",4500,\"***\",0,20]"},
    {"zusbp=1,2,\"310260\",\"Carrier\"", "[zusbp=1,2,\"***\",\"***\"]"},
    {"zuepdgidtfr=1,0,\"epdg.example.org\"", "[zuepdgidtfr=1,0,\"***\"]"},
    {"zuepdgidtfrem=1,0,\"epdg.example.org\"", "[zuepdgidtfrem=1,0,\"***\"]"},
    {"zuselectinfo=1,3,\"310260\"", "[zuselectinfo=1,3,\"***\"]"},
    {"zuselectinfoem=1,3,\"310260\"", "[zuselectinfoem=1,3,\"***\"]"},
    // the fourth parameter is hidden whenever a text is stored, also an empty one
    {"zunwstate=1,1,\"abc\",\"\",0", "[zunwstate=1,1,\"***\",\"***\",0]"},
    {"zunwstate=1,5", "[zunwstate=1,1,\"\",\"\",0]"},
    // p1 is printed although it is not on the line (the parser leaves it 0)
    {"ipseceauth:1,0,\"0a1b\"", "[ipseceauth:0,***]"},
    {"zusimeauth:1,0,16,\"db0f1e\"", "[zusimeauth:1,0,16,\"***\"]"},
    {"zuquerypcscf:5,0,2,1,\"a\",\"b\",\"c\"", "[zuquerypcscf:5,0,2,1,***]"},
    // always whole
    {"+zudisconnect:1,\"ims\",36,0,2", "[+zudisconnect:1,\"ims\",36,0,2]"},
    {"+zuoos:1,\"ims\",0,1", "[+zuoos:1,\"ims\",0,1]"},
    {"zuattach=1,\"ims\",1,\"epdg.example.org\",0,1,0,3", "[zuattach=1,\"ims\",1,\"epdg.example.org\",0,1,0,3]"},
    {"zuemget=1,\"epdg_fqdn\"", "[zuemget=1,\"epdg_fqdn\"]"},
    {"zuwifissid=1,'HomeNet'", "[zuwifissid=1,'HomeNet']"},
    {"zuimscfg=1,1,1,0,1,0,1", "[zuimscfg=1,1,1,0,1,0,1]"},
    {"zusimimsi:1,0", "[zusimimsi:1,0]"},
    {"zurtimerget:1,\"ims\",0,-1", "[zurtimerget:1,\"ims\",0,-1]"},
    {"ipsecattach:ok", "[ipsecattach:ok]"},
    {"zureset:", "[zureset:]"},
};

// The number in parentheses is the length of the input line. For zusimimsi=1 the log shows
// [zusimimsi=1,""](11), although the masked text itself has 14 characters.
std::string expected(const Case &c) {
  return std::string("[ZUA] zu_msg_sensitive_print: ") + c.logged + "(" + std::to_string(strlen(c.line)) + ")";
}

TEST(MaskedPrint, ReleaseBuildLogsEachLineMaskedByItsType) {
  // Stays in scope for the whole loop, because without a release build every call would return 0
  // and log nothing.
  ReleaseBuild release;
  for (const Case &c : kCases) {
    zu_msg *msg = zu_msg_parse(c.line);
    ASSERT_NE(msg, nullptr) << c.line;
    // Created anew for each case and only after the parse, so the one line expected below is the
    // print call's own.
    LogCapture log;
    EXPECT_EQ(zu_msg_sensitive_print(msg, c.line), 1) << c.line;
    auto lines = log.lines();
    // Stops the test before lines[0] is read when nothing was logged.
    ASSERT_EQ(lines.size(), 1u) << c.line;
    EXPECT_EQ(lines[0].priority, ZU_LOG_INFO) << c.line;
    EXPECT_EQ(lines[0].tag, ZU_LOG_TAG) << c.line;
    EXPECT_EQ(lines[0].text, expected(c)) << c.line;
    zu_msg_free(&msg);
  }
}

// A slot function of the daemon's own sees each row's call as written.
TEST(MaskedPrint, EachRowPassesItsFormat) {
  // Only the choice of the format matters here, so the lines give just the prefix and the fields
  // that decide it. For +zuattach and +zuhol that is p4: 0 selects the masked format, 3 the
  // whole-line one.
  const struct {
    const char *line;
    const char *format;
  } rows[] = {
      {"+zuikedecryptadd:1", "%s: [%s***](%d)"},
      {"ipseceauth=a,b,c", "%s: [%s***](%d)"},
      {"+zupcscf:1", "%s: [%s%u,\"%s\",%u,%u,%u,***](%d)"},
      {"+zuwdrvkeepalive:1", "%s: [%s%u,%u,%u,\"%s\",%u,\"%s\",%u](%d)"},
      {"+zuattach:1,a,2,0", "%s: [%s%u,\"%s\",%u,%u,\"%s\",\"%s\",\"%s\",%u,%u](%d)"},
      {"+zuhol:1,a,2,3", "%s: [%s](%d)"},
      {"zuhol=1", "%s: [%s%u,\"%s\",%u,\"%s\",%u,%u,%u,%u,\"%s\",\"%s\"](%d)"},
      {"ipsecdns=1", "%s: [%s%u,%u,***](%d)"},
      {"ipseckeepalive=1", "%s: [%s%u,%u,***](%d)"},
      {"zuemget:1", "%s: [%s%u,\"%s\",\"%s\"](%d)"},
      {"zusimeauth=1", "%s: [%s%u,\"%s\",\"%s\"](%d)"},
      {"zuoplmn=1", "%s: [%s%u,\"%s\"](%d)"},
      {"zusim=1", "%s: [%s%u,\"%s\",\"%s\",\"%s\",\"%s\",%u](%d)"},
      {"zuwifi=1", "%s: [%s%u,\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"](%d)"},
      {"zuwifinatt=1", "%s: [%s%u,%u,\"%s\",%u,\"%s\",%u,%u](%d)"},
      {"zusbp=1", "%s: [%s%u,%u,\"%s\",\"%s\"](%d)"},
      {"zuselectinfoem=1", "%s: [%s%u,%u,\"%s\"](%d)"},
      {"zunwstate=1", "%s: [%s%u,%u,\"%s\",\"%s\",%u](%d)"},
      {"ipseceauth:1", "%s: [%s%u,***](%d)"},
      {"zusimeauth:1", "%s: [%s%u,%u,%u,\"%s\"](%d)"},
      {"zuquerypcscf:1", "%s: [%s%u,%u,%u,%u,***](%d)"},
      {"zuattach=1", "%s: [%s](%d)"},
  };
  ReleaseBuild release;
  for (const auto &row : rows) {
    zu_msg *msg = zu_msg_parse(row.line);
    ASSERT_NE(msg, nullptr) << row.line;
    // A new recorder for each row keeps the calls of earlier rows out of the count below.
    SlotRecorder recorder;
    EXPECT_EQ(zu_msg_sensitive_print(msg, row.line), 1);
    ASSERT_EQ(recorder.calls().size(), 1u) << row.line;
    const zu::test::SlotCall call = recorder.calls()[0];
    EXPECT_EQ(call.slot, 1) << row.line;
    EXPECT_EQ(call.priority, ZU_LOG_INFO) << row.line;
    EXPECT_EQ(call.tag, ZU_LOG_TAG) << row.line;
    // The module mark travels as an argument of its own. That is why the formats above start with
    // %s for the function name, while captured lines start with [ZUA].
    EXPECT_EQ(call.subtag, "[ZUA]") << row.line;
    EXPECT_EQ(call.tag_flag, 1) << row.line;
    // Compares the format before any value is put in, so hidden trailing fields are seen to be a
    // literal *** and not an argument.
    EXPECT_EQ(call.format, row.format) << row.line;
    zu_msg_free(&msg);
  }
}

TEST(MaskedPrint, OtherBuildsLogNothing) {
  // One capture spans all build types and cases; the single check after the loops therefore covers
  // every call.
  LogCapture log;
  // Besides the two other Android build types, the list has "user " with a trailing space and an
  // empty value. Both must count as other builds, so the property has to match exactly.
  for (const char *build_type : {"userdebug", "eng", "user ", ""}) {
    PropertyOverride build("ro.build.type", build_type);
    for (const Case &c : kCases) {
      zu_msg *msg = zu_msg_parse(c.line);
      ASSERT_NE(msg, nullptr) << c.line;
      // The return value 0 says that no log call was attempted, unlike a silenced slot, where the
      // result is 1.
      EXPECT_EQ(zu_msg_sensitive_print(msg, c.line), 0) << build_type << " " << c.line;
      zu_msg_free(&msg);
    }
  }
  EXPECT_TRUE(log.lines().empty());
}

TEST(MaskedPrint, NullArgumentsLogNothing) {
  // Needed so that the results of 0 below come from the null arguments and not from the build
  // type.
  ReleaseBuild release;
  zu_msg *msg = zu_msg_create(CMD_SIMIMSI);
  LogCapture log;
  EXPECT_EQ(zu_msg_sensitive_print(nullptr, "zusimimsi=1"), 0);
  EXPECT_EQ(zu_msg_sensitive_print(msg, nullptr), 0);
  EXPECT_TRUE(log.lines().empty());
  zu_msg_free(&msg);
}

// Internal records and numbers of no type have no masked form; the line given
// is logged as it is. A record that lacks its prefix prints an empty one.
TEST(MaskedPrint, RecordsWithoutWireLine) {
  ReleaseBuild release;
  zu_msg *unlock = zu_msg_int_unlock_create(1, "ims", 2);
  zu_msg *unknown = zu_msg_create(4000000000u);
  // The first number after the last type, the closest one for which the layout table has no entry.
  zu_msg *past_last = zu_msg_create(INTERNAL_WIFI_NATT + 1);
  zu_msg *imsi = zu_msg_create(CMD_SIMIMSI);
  ASSERT_TRUE(unlock && unknown && past_last && imsi);
  char secret[] = "abc";
  // Fills the body as if the record were of a masked type. The expected text still shows the given
  // line with abc in it, because without a layout nothing is read from the body.
  past_last->body.cmd_emget.p1 = 1;
  past_last->body.cmd_emget.p2 = secret;
  // The record owns its prefix on the heap, so it is released here before the pointer is cleared;
  // otherwise it would leak.
  free(imsi->prefix);
  imsi->prefix = nullptr;
  // A CMD_SIMIMSI record keeps its number and text in this member. The text stays NULL, which
  // gives 7,"" behind the empty prefix.
  imsi->body.cmd_emget.p1 = 7;
  LogCapture log;
  EXPECT_EQ(zu_msg_sensitive_print(unlock, "unlock ims"), 1);
  EXPECT_EQ(zu_msg_sensitive_print(unknown, ""), 1);
  EXPECT_EQ(zu_msg_sensitive_print(past_last, "zusimimsi=1,\"abc\""), 1);
  EXPECT_EQ(zu_msg_sensitive_print(imsi, "zusimimsi=7"), 1);
  // The texts appear in the order of the calls. The last one shows that the length still counts
  // the given line, 11 characters for zusimimsi=7, though the printed form has no prefix.
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"[ZUA] zu_msg_sensitive_print: [unlock ims](10)",
                                                   "[ZUA] zu_msg_sensitive_print: [](0)",
                                                   "[ZUA] zu_msg_sensitive_print: [zusimimsi=1,\"abc\"](17)",
                                                   "[ZUA] zu_msg_sensitive_print: [7,\"\"](11)"}));
  for (zu_msg *msg : {unlock, unknown, past_last, imsi}) zu_msg_free(&msg);
}

// The masked form comes from the record alone; the line gives only its length.
// A NULL text prints empty, shown or hidden.
TEST(MaskedPrint, FieldsComeFromTheRecordNotTheLine) {
  ReleaseBuild release;
  zu_msg *eauth = zu_msg_create(RSP_IPSECEAUTH);
  zu_msg *wifi = zu_msg_create(CMD_WIFINATT);
  zu_msg *emset = zu_msg_create(CMD_EMSET);
  ASSERT_TRUE(eauth && wifi && emset);
  // The printed form is ipseceauth:9,*** while the line passed is just x, so prefix and number can
  // come only from the record.
  eauth->body.rsp_simeauth.p1 = 9;
  char shown[] = "shown";
  // The largest 32-bit value, and 65535 below the largest 16-bit one; both have to appear as
  // unsigned numbers.
  wifi->body.cmd_wifinatt.p1 = 4294967295u;
  // p3 is a hidden field, so it prints as *** because it holds characters. p5 is hidden too but
  // left NULL, and prints as an empty text.
  wifi->body.cmd_wifinatt.p3 = shown;
  wifi->body.cmd_wifinatt.p6 = 65535;
  LogCapture log;
  EXPECT_EQ(zu_msg_sensitive_print(eauth, "x"), 1);
  EXPECT_EQ(zu_msg_sensitive_print(wifi, "abc"), 1);
  // Nothing was set in this record: the number prints as 0, and both the shown p2 and the hidden
  // p3 print as "". The length 8 is that of zuemset= alone.
  EXPECT_EQ(zu_msg_sensitive_print(emset, "zuemset="), 1);
  EXPECT_EQ(log.texts(), (std::vector<std::string>{
                             "[ZUA] zu_msg_sensitive_print: [ipseceauth:9,***](1)",
                             "[ZUA] zu_msg_sensitive_print: [zuwifinatt=4294967295,0,\"***\",0,\"\",65535,0](3)",
                             "[ZUA] zu_msg_sensitive_print: [zuemset=0,\"\",\"\"](8)"}));
  for (zu_msg *msg : {eauth, wifi, emset}) zu_msg_free(&msg);
}

TEST(MaskedPrint, SilencedSlotStillReportsTheCall) {
  ReleaseBuild release;
  zu_msg *msg = zu_msg_parse("zusimimsi=1,\"abc\"");
  ASSERT_NE(msg, nullptr);
  LogCapture log;
  // Turns the output off while the build type still allows the call. The result of 1 below thus
  // means that the line was handed to the log, not that it was written.
  zu_log_switch_lv(0);
  EXPECT_EQ(zu_msg_sensitive_print(msg, "zusimimsi=1,\"abc\""), 1);
  EXPECT_TRUE(log.lines().empty());
  zu_msg_free(&msg);
}

TEST(MaskedPrint, RegisteredThreadGetsItsTag) {
  ReleaseBuild release;
  zu_msg *msg = zu_msg_parse("zusimimsi=1,\"abc\"");
  ASSERT_NE(msg, nullptr);
  LogCapture log;
  // Sets up the thread registry before the new thread registers itself in it.
  zu_log_init(4);
  // The registration is tied to the calling thread through thrd_current(), so registering,
  // printing and unregistering all have to happen inside this thread.
  std::thread([msg] {
    // The two numbers come back in the tag of the line: 3 and 8 give [PS3:8].
    int index = zu_log_register_id(thrd_current(), 3, 8);
    // A failed assertion leaves only the lambda. Nothing is printed then, so the comparison at the
    // end fails as well.
    ASSERT_GE(index, 0);
    zu_msg_sensitive_print(msg, "zusimimsi=1,\"abc\"");
    zu_log_unregister_id(index);
  }).join();
  // Read only after the join, when the thread has finished logging. Keeping just the lines that
  // begin with [ZUA] makes the check independent of other lines captured during the setup and
  // registration.
  std::vector<std::string> masked;
  for (const std::string &text : log.texts()) {
    if (text.rfind("[ZUA]", 0) == 0) masked.push_back(text);
  }
  // The thread tag stands directly behind the module mark, without a space between them. The 17 is
  // the length of zusimimsi=1,"abc".
  EXPECT_EQ(masked, std::vector<std::string>{"[ZUA][PS3:8] zu_msg_sensitive_print: [zusimimsi=1,\"***\"](17)"});
  zu_msg_free(&msg);
}

}  // namespace
