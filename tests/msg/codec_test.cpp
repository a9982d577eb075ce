// The parser and the builder on real lines: one line for every row of the
// wire layouts, parsed, checked field by field and built back; then the
// keyword search, the refusals and cutting to the buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "field_dump.h"
#include "msg_warning.h"
#include "support/log_capture.h"
#include "support/slot_recorder.h"
#include "zu/msg.h"

namespace {

constexpr const char *kSame = "";   // the line is built back unchanged
constexpr const char *kRefusedType = nullptr;  // CMD_IMSCFG: refused, buf untouched
// The record holds a text that its line cannot carry: refused, buf untouched.
constexpr const char kUncarried[] = "refused";

struct LineCase {
  const char *line;
  uint32_t type;
  const char *fields;  // zu::test::dump of the parsed record
  const char *built;   // the line built from it; kSame, kRefusedType or kUncarried
};

// clang-format off
const LineCase kLines[] = {
  // indications
  {"+zudisconnect:1,\"a\",2,3,4", IND_DISCONNECT, "p1=1 p2='a' p3=2 p4=3 p5=4", kSame},
  {"+zuoos:1,\"b\",2,3", IND_OOS, "p1=1 p2='b' p3=2 p4=3", kSame},
  {"+zudns:1,\"c\",2,2,1,\"d1\",\"d2\",\"e1\"", IND_DNS,
   "p1=1 p2='c' p3=2 list1_count=2 list2_count=1 list1=['d1','d2'] list2=['e1']", kSame},
  {"+zupcscf:1,\"c\",2,0,1,\"e1\"", IND_PCSCF, "p1=1 p2='c' p3=2 list1_count=0 list2_count=1 list1=[] list2=['e1']", kSame},
  {"+zudpdintvl:1,\"a\",2,3", IND_DPDINTVL, "p1=1 p2='a' p3=2 p4=3", kSame},
  {"+zuwdrvkeepalive:1,2,3,\"10.0.0.1\",4500,\"10.0.0.2\",70000", IND_WDRVKEEPALIVE,
   "p1=1 p2=2 p3=3 p4='10.0.0.1' p5=4500 p6='10.0.0.2' p7=4464",
   "+zuwdrvkeepalive:1,2,3,\"10.0.0.1\",4500,\"10.0.0.2\",4464"},
  {"+zurtimerreset:1,\"apn\",3", IND_RTIMERRESET, "p1=1 p2='apn' p3=3", kSame},
  {"+zuespdecryptdel:1,2,'abc', x", IND_ESPDECRYPTDEL, "text='1,2,'abc', x'", kSame},
  {"+zuikedecryptadd:1,2,abc", IND_IKEDECRYPTADD, "text='1,2,abc'", kSame},
  {"+zuattach:1,\"x\",2,1,7,-3", IND_ATTACH, "p1=1 p2='x' p3=2 p4=1 p5=7 p6=-3", kSame},
  {"+zuhol:1,\"x\",2,0,\"a\",\"b\",\"c\",8,9", IND_HOL, "p1=1 p2='x' p3=2 p4=0 p5='a' p6='b' p7='c' p8=8 p9=9", kSame},
  {"+zudetach:1,\"a\",2,3", IND_DETACH, "p1=1 p2='a' p3=2 p4=3", kSame},
  // commands
  {"zuattach=1,\"ims\",2,\"pcscf\",3,4,5,6", CMD_ATTACH, "p1=1 p2='ims' p3=2 p4='pcscf' p5=3 p6=4 p7=5 p8=6", kSame},
  {"zuhol=1,\"ims\",2,\"p\",3,4,5,6,\"a\",\"b\"", CMD_HOL,
   "p1=1 p2='ims' p3=2 p4='p' p5=3 p6=4 p7=5 p8=6 p9='a' p10='b'", kSame},
  {"zudetach=1,\"ims\",2,3", CMD_DETACH, "p1=1 p2='ims' p3=2 p4=3", kSame},
  {"zudpd=1,2", CMD_DPD, "p1=1 p2=2", kSame},
  {"ipseceauth=\"a\",\"b\",\"c\"", CMD_IPSECEAUTH, "p1='a' p2='b' p3='c'", kSame},
  {"ipsecattach=1,2,3,4,\"a\",\"b\",5", CMD_IPSECATTACH, "p1=1 p2=2 p3=3 p4=4 p5='a' p6='b' p7=5", kSame},
  {"ipsecdetach=1,2,3,4", CMD_IPSECDETACH, "p1=1 p2=2 p3=3 p4=4", kSame},
  {"ipsecrestore=1,2,1,2,\"a\",\"b\",\"c\"", CMD_IPSECRESTORE,
   "p1=1 p2=2 list1_count=1 list2_count=2 list1=['a'] list2=['b','c']", kSame},
  {"ipsecoos=1,2,3", CMD_IPSECOOS, "p1=1 p2=2 p3=3", kSame},
  {"ipseckeepalive=1,2,3,4,\"a\",4500,\"b\",4501", CMD_IPSECKEEPALIVE,
   "p1=1 p2=2 p3=3 p4=4 p5='a' p6=4500 p7='b' p8=4501", kSame},
  {"ipsecdpdintvl=1,2,3", CMD_IPSECDPDINTVL, "p1=1 p2=2 p3=3", kSame},
  {"ipsecikedecryptadd=1,x,'y'", CMD_IPSECIKEDECRYPTADD, "text='1,x,'y''", kSame},
  {"zuemget=1,\"k\"", CMD_EMGET, "p1=1 p2='k'", kSame},
  {"zusimeauth=1,\"rand\",\"autn\"", CMD_SIMEAUTH, "p1=1 p2='rand' p3='autn'", kSame},
  {"zusimmnc=1,\"01\"", CMD_SIMMNC, "p1=1 p2='01'", kSame},
  {"zusim=1,\"a\",\"b\",\"c\",\"d\",2", CMD_SIM, "p1=1 p2='a' p3='b' p4='c' p5='d' p6=2", kSame},
  {"zuwifiaddrv6=1,\"fe80::1\"", CMD_WIFIADDRV6, "p1=1 p2='fe80::1'", kSame},
  {"zuwifi=1,\"a\",\"b\",\"c\",\"d\",\"e\"", CMD_WIFI, "p1=1 p2='a' p3='b' p4='c' p5='d' p6='e'", kSame},
  {"zuwifinatt=1,2,\"a\",4500,\"b\",4501,3", CMD_WIFINATT, "p1=1 p2=2 p3='a' p4=4500 p5='b' p6=4501 p7=3", kSame},
  {"zuwifien=3,7,5", CMD_WIFIEN, "p1=3 p2=1 p3=5", "zuwifien=3,1,5"},
  {"zusbp=1,2,\"a\",\"b\"", CMD_SBP, "p1=1 p2=2 p3='a' p4='b'", kSame},
  {"zuespflush=1,2", CMD_ESPFLUSH, "p1=1 p2=2", kSame},
  {"zuoplmn=1,\"46692\"", CMD_OPLMN, "p1=1 p2='46692'", kSame},
  {"zuselectinfoem=1,2,\"a\"", CMD_SELECTINFOEM, "p1=1 p2=2 p3='a'", kSame},
  {"zunwstate=1,1,\"a\",\"\",0", CMD_NWSTATE, "p1=1 p2=1 p3='a' p4='' p5=0", kSame},
  {"zuquerypcscf=1,2", CMD_QUERYPCSCF, "p1=1 p2=2", kSame},
  {"zurtimerget=1,\"a\",2", CMD_RTIMERGET, "p1=1 p2='a' p3=2", kSame},
  {"zurtimerset=1,\"a\",2,3", CMD_RTIMERSET, "p1=1 p2='a' p3=2 p4=3", kSame},
  {"zustatusget=1", CMD_STATUSGET, "p1=1", kSame},
  {"zuimscfg=1,1,0,1,0,2,0", CMD_IMSCFG, "p1=1 p2=1 p3=0 p4=1 p5=0 p6=1 p7=0", kRefusedType},
  {"zureset=", CMD_RESET, "", kSame},
  // responses
  {"zuhol:1,\"a\",2,3", RSP_HOL, "p1=1 p2='a' p3=2 p4=3", kSame},
  {"zudpd:1,2,3", RSP_DPD, "p1=1 p2=2 p3=3", kSame},
  {"ipseceauth:1,2,\"r\"", RSP_IPSECEAUTH, "p1=0 p2=0 p3=0 p4=NULL", "ipseceauth:0,0,\"\""},
  {"ipsecattach:ok", RSP_IPSECATTACH, "", kSame},
  {"ipsecespdecryptdel:whatever", RSP_IPSECESPDECRYPTDEL, "", "ipsecespdecryptdel:ok"},
  {"zuemget:1,\"k\",\"v\"", RSP_EMGET, "p1=1 p2='k' p3='v'", kSame},
  {"zuemset:1,\"k\",-5", RSP_EMSET, "p1=1 p2='k' p3=-5", kSame},
  {"zusimeauth:1,2,3,\"res\"", RSP_SIMEAUTH, "p1=1 p2=2 p3=3 p4='res'", kSame},
  {"zuwifi:1,2", RSP_WIFI, "p1=1 p2=2", kSame},
  {"zuwifinatt:1,2,3", RSP_WIFINATT, "p1=1 p2=2 p3=3", kSame},
  {"zusbp:1,2", RSP_SBP, "p1=1 p2=2", kSame},
  {"zuespflush:1,2,3", RSP_ESPFLUSH, "p1=1 p2=2 p3=3", kSame},
  {"zuselectinfo:1,2", RSP_SELECTINFO, "p1=1 p2=2", kSame},
  {"zuquerypcscf:5,0,2,1,\"a\",\"b\",\"c\"", RSP_QUERYPCSCF,
   "p1=5 p2=0 list1_count=2 list2_count=1 list1=['a','b'] list2=['c']", kSame},
  {"zurtimerget:1,\"a\",2,-1", RSP_RTIMERGET, "p1=1 p2='a' p3=2 p4=-1", kSame},
  {"zurtimerset:1,\"a\",2,3", RSP_RTIMERSET, "p1=1 p2='a' p3=2 p4=3", kSame},
  {"zustatusget:1,2", RSP_STATUSGET, "p1=1 p2=2", kSame},
  {"zuimscfg:", RSP_IMSCFG, "", kSame},
  {"zureset:x", RSP_RESET, "", "zureset:"},
  // texts bare or in single quotes are written back in double quotes
  {"+zudisconnect:1,a,2,3,4", IND_DISCONNECT, "p1=1 p2='a' p3=2 p4=3 p5=4", "+zudisconnect:1,\"a\",2,3,4"},
  {"+zudisconnect:1,'a',2,3,4", IND_DISCONNECT, "p1=1 p2='a' p3=2 p4=3 p5=4", "+zudisconnect:1,\"a\",2,3,4"},
  {"zusimimsi=1,\"a,b\"", CMD_SIMIMSI, "p1=1 p2='a,b'", kSame},
  {"zusimimsi=1,'say \"hi\"'", CMD_SIMIMSI, "p1=1 p2='say \"hi\"'", kUncarried},
  {"zusimimsi=1,say\"hi", CMD_SIMIMSI, "p1=1 p2='say\"hi'", kUncarried},
  // counts above 10: the surplus entries of list1 are read into list2
  {"zuquerypcscf:5,0,12,1,\"e1\",\"e2\",\"e3\",\"e4\",\"e5\",\"e6\",\"e7\",\"e8\",\"e9\",\"e10\",\"e11\",\"e12\",\"e13\"",
   RSP_QUERYPCSCF,
   "p1=5 p2=0 list1_count=12 list2_count=1 "
   "list1=['e1','e2','e3','e4','e5','e6','e7','e8','e9','e10'] list2=['e11']",
   "zuquerypcscf:5,0,12,1,\"e1\",\"e2\",\"e3\",\"e4\",\"e5\",\"e6\",\"e7\",\"e8\",\"e9\",\"e10\",\"e11\""},
  // lines cut short leave the later fields zero
  {"+zudisconnect:1,\"a\"", IND_DISCONNECT, "p1=1 p2='a' p3=0 p4=0 p5=0", "+zudisconnect:1,\"a\",0,0,0"},
  {"+zudisconnect:1", IND_DISCONNECT, "p1=1 p2='' p3=0 p4=0 p5=0", "+zudisconnect:1,\"\",0,0,0"},
  {"zuattach=", CMD_ATTACH, "p1=0 p2=NULL p3=0 p4=NULL p5=0 p6=0 p7=0 p8=0", "zuattach=0,\"\",0,\"\",0,0,0,0"},
  {"+zudisconnect:x,\"a\",2,3,4", IND_DISCONNECT, "p1=0 p2=NULL p3=0 p4=0 p5=0", "+zudisconnect:0,\"\",0,0,0"},
  {"zuquerypcscf:5,0,3,0,\"a\"", RSP_QUERYPCSCF,
   "p1=5 p2=0 list1_count=3 list2_count=0 list1=['a',NULL,NULL] list2=[]", "zuquerypcscf:5,0,3,0,\"a\",\"\",\"\""},
  // line ends: kept by a last bare or whole text, not by a number or quoted text
  {"zusimimsi=1,abc\r\n", CMD_SIMIMSI, "p1=1 p2='abc\r\n'", kUncarried},
  {"zusimimsi=1,\"abc\"\r\n", CMD_SIMIMSI, "p1=1 p2='abc'", "zusimimsi=1,\"abc\""},
  {"+zudpdintvl:1,\"a\",2,3\r\n", IND_DPDINTVL, "p1=1 p2='a' p3=2 p4=3", "+zudpdintvl:1,\"a\",2,3"},
  {"+zuikedecryptdel:1,2\r\n", IND_IKEDECRYPTDEL, "text='1,2\r\n'", kUncarried},
  // blanks around parameters
  {"zurtimerset= 1 , b ,2,3", CMD_RTIMERSET, "p1=1 p2='b ' p3=2 p4=3", "zurtimerset=1,\"b \",2,3"},
};
// clang-format on

std::string params_of(const char *line) {
  const char *mark = strpbrk(line, ":=");
  return mark == nullptr ? "" : mark + 1;
}

TEST(Codec, EveryLayoutParsesAndBuildsBack) {
  zu::test::LogCapture capture;
  for (const LineCase &c : kLines) {
    SCOPED_TRACE(c.line);
    // The record must not depend on the line once parsed.
    std::string line = c.line;
    zu_msg *msg = zu_msg_parse(line.c_str());
    line.assign(line.size(), '#');
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->type, c.type);
    ASSERT_NE(msg->params, nullptr);
    EXPECT_EQ(zu::test::dump(msg), c.fields);

    char buf[512];
    strcpy(buf, "untouched");
    int result = zu_msg_build(msg, buf, sizeof buf);
    if (c.built == kRefusedType || c.built == kUncarried) {
      EXPECT_EQ(result, 0);
      EXPECT_STREQ(buf, "untouched");
    } else {
      EXPECT_EQ(result, 1);
      EXPECT_STREQ(buf, *c.built == '\0' ? c.line : c.built);
    }
    zu_msg_free(&msg);
    EXPECT_EQ(msg, nullptr);
  }
  EXPECT_TRUE(capture.lines().empty());
}

// params is a copy of everything after the mark, in which the text scanners
// have overwritten delimiters (commas, closing quotes) with NULs.
TEST(Codec, ParamsHoldTheParameterText) {
  for (const LineCase &c : kLines) {
    SCOPED_TRACE(c.line);
    zu_msg *msg = zu_msg_parse(c.line);
    ASSERT_NE(msg, nullptr);
    std::string expected = params_of(c.line);
    for (size_t i = 0; i < expected.size(); ++i) {
      bool cut = msg->params[i] == '\0' && strchr(",\"'", expected[i]) != nullptr;
      EXPECT_TRUE(msg->params[i] == expected[i] || cut) << "byte " << i;
    }
    EXPECT_EQ(msg->params[expected.size()], '\0');
    if (msg->type >= IND_IKEDECRYPTADD && msg->type <= IND_ESPDECRYPTDEL) {
      EXPECT_EQ(msg->body.ind_ikedecryptadd.text, msg->params);
    }
    zu_msg_free(&msg);
  }
}

constexpr uint32_t kRefused = UINT32_MAX;

struct KeywordCase {
  const char *line;
  uint32_t type;  // kRefused: NULL with the warning
};

// Keywords that begin with other keywords, marks that do not fit the kind,
// and lines without any keyword.
const KeywordCase kKeywordCases[] = {
    {"zusim=1", CMD_SIM},
    {"zusimimsi=1", CMD_SIMIMSI},
    {"zusimx=1", kRefused},
    {"zuwifi=1", CMD_WIFI},
    {"zuwifiif=1", CMD_WIFIIF},
    {"zudpd=1", CMD_DPD},
    {"+zudpdintvl:1", IND_DPDINTVL},
    {"ipsecdpd:1", RSP_IPSECDPD},
    {"ipsecdpdintvl:1", RSP_IPSECDPDINTVL},
    {"zuepdgidtfr=1", CMD_EPDGIDTFR},
    {"zuepdgidtfrem=1", CMD_EPDGIDTFREM},
    {"zuselectinfo:1", RSP_SELECTINFO},
    {"zuselectinfoem:1", RSP_SELECTINFOEM},
    {"+zuattach:1,\"a\",2,3", IND_ATTACH},
    {"zuattach=1,\"a\",2,3", CMD_ATTACH},
    {"zuattach:1,\"a\",2,3", RSP_ATTACH},
    {"zusim:x=1", RSP_SIM},
    {"ipsecikedecryptdel=", CMD_IPSECIKEDECRYPTDEL},
    {"+zuattach=1", kRefused},
    {"+zudpd:1", kRefused},
    {"+zureset:", kRefused},
    {"zudisconnect:1", kRefused},
    {"zuoos=1", kRefused},
    {"ZUATTACH=1", kRefused},
    {" zuattach=1", kRefused},
    {"zuattach", kRefused},
    {"zuattach ", kRefused},
    {"zuattachx=1", kRefused},
    {"ipsecikedecryptaddx=1", kRefused},
    {"ipsecikedecryptaddzz:1", kRefused},
    {"INTERNAL_UNLOCK", kRefused},
    {"UNKNOWN", kRefused},
    {"", kRefused},
    {"+", kRefused},
    {"++zuoos:1", kRefused},
    {":", kRefused},
    {"=1", kRefused},
};

void expect_parse_warning(const zu::test::SlotRecorder &recorder, const char *format) {
  zu::test::expect_only_msg_warning(recorder, format, "zu_msg_parse");
}

TEST(Codec, KeywordSearch) {
  for (const KeywordCase &c : kKeywordCases) {
    SCOPED_TRACE(c.line);
    zu::test::SlotRecorder recorder;
    zu_msg *msg = zu_msg_parse(c.line);
    if (c.type == kRefused) {
      EXPECT_EQ(msg, nullptr);
      expect_parse_warning(recorder, "(WARNING) %s: no token matched!");
      continue;
    }
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->type, c.type);
    EXPECT_TRUE(recorder.calls().empty());
    zu_msg_free(&msg);
  }
}

// Words that are not keywords but come close: every proper prefix of a
// keyword, and every word that differs from one in its first or last two
// letters only, among them words of a keyword's hash slot. A line with such
// a word is refused, or it names the type whose prefix it really holds.
TEST(Codec, NearKeywordsAreRefused) {
  zu::test::LogCapture capture;
  auto expect_only_exact_match = [](const std::string &line) {
    zu_msg *msg = zu_msg_parse(line.c_str());
    if (msg == nullptr) return;
    std::string prefix = msg->prefix;
    EXPECT_EQ(line.compare(0, prefix.size(), prefix), 0) << line << " parsed as " << prefix;
    zu_msg_free(&msg);
  };
  for (uint32_t type = IND_DISCONNECT; type <= RSP_RESET; ++type) {
    zu_msg *msg = zu_msg_create(type);
    ASSERT_NE(msg, nullptr);
    std::string prefix = msg->prefix;
    zu_msg_free(&msg);
    std::string lead = prefix[0] == '+' ? "+" : "";
    std::string keyword = prefix.substr(lead.size(), prefix.size() - lead.size() - 1);
    for (size_t n = 1; n < keyword.size(); ++n) {
      for (const char *mark : {":", "="}) expect_only_exact_match(lead + keyword.substr(0, n) + mark + "abc");
    }
    // The first two letters too: a long keyword is compared in 8-byte pieces,
    // and its last piece does not reach them.
    for (size_t at : {keyword.size() - 2, size_t{0}}) {
      std::string word = keyword;
      for (char a = 'a'; a <= 'z'; ++a) {
        for (char b = 'a'; b <= 'z'; ++b) {
          word[at] = a;
          word[at + 1] = b;
          expect_only_exact_match(lead + word + prefix.back() + "1");
        }
      }
    }
  }
}

TEST(Codec, NullLineIsRefusedWithItsWarning) {
  zu::test::SlotRecorder recorder;
  EXPECT_EQ(zu_msg_parse(nullptr), nullptr);
  expect_parse_warning(recorder, "(WARNING) %s: str is NULL!");
}

// The warning reaches the Android log as the print function lays it out.
TEST(Codec, WarningReachesTheLog) {
  zu::test::LogCapture capture;
  EXPECT_EQ(zu_msg_parse("nothing"), nullptr);
  auto lines = capture.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ZU_LOG_WARN);
  EXPECT_EQ(lines[0].tag, ZU_LOG_TAG);
  EXPECT_EQ(lines[0].text, "[MSG] (WARNING) zu_msg_parse: no token matched!");
}

// Every size from 0 to past the line: the line cut at size - 1, and nothing
// written behind the buffer.
TEST(Codec, BuildCutsToTheBuffer) {
  for (const LineCase &c : kLines) {
    if (c.built == kRefusedType || c.built == kUncarried) continue;
    zu_msg *msg = zu_msg_parse(c.line);
    ASSERT_NE(msg, nullptr);
    std::string full = *c.built == '\0' ? c.line : c.built;
    for (size_t size = 0; size <= full.size() + 1; ++size) {
      SCOPED_TRACE(std::string(c.line) + " size " + std::to_string(size));
      std::vector<char> buf(full.size() + 8, '~');
      EXPECT_EQ(zu_msg_build(msg, buf.data(), static_cast<unsigned>(size)), 1);
      std::string expected = size == 0 ? "" : full.substr(0, size - 1);
      if (size > 0) {
        EXPECT_STREQ(buf.data(), expected.c_str());
      }
      for (size_t i = size; i < buf.size(); ++i) ASSERT_EQ(buf[i], '~') << "byte " << i;
    }
    zu_msg_free(&msg);
  }
}

TEST(Codec, BuildWritesNullTextsAsEmpty) {
  zu_msg *keepalive = zu_msg_create(IND_WDRVKEEPALIVE);
  zu_msg *pcscf = zu_msg_create(IND_PCSCF);
  char a[] = "a";
  pcscf->body.ind_pcscf.list1_count = 2;
  pcscf->body.ind_pcscf.list1[0] = a;
  char buf[128];
  EXPECT_EQ(zu_msg_build(keepalive, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "+zuwdrvkeepalive:0,0,0,\"\",0,\"\",0");
  EXPECT_EQ(zu_msg_build(pcscf, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "+zupcscf:0,\"\",0,2,0,\"a\",\"\"");
  // Without its prefix a record is written from its first parameter.
  free(pcscf->prefix);
  pcscf->prefix = nullptr;
  EXPECT_EQ(zu_msg_build(pcscf, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "0,\"\",0,2,0,\"a\",\"\"");
  zu_msg_free(&keepalive);
  zu_msg_free(&pcscf);
}

TEST(Codec, BuildRefusesWithTheBufferUntouched) {
  char buf[32] = "untouched";
  zu_msg *reset = zu_msg_create(CMD_RESET);
  EXPECT_EQ(zu_msg_build(nullptr, buf, sizeof buf), 0);
  EXPECT_EQ(zu_msg_build(reset, nullptr, sizeof buf), 0);
  // One past the last type holds fields as a wire type would.
  for (uint32_t type : {63u, 116u, 121u, INTERNAL_WIFI_NATT + 1u, UINT32_MAX}) {
    zu_msg *msg = zu_msg_create(type);
    msg->body.cmd_dpd.p1 = 1;
    EXPECT_EQ(zu_msg_build(msg, buf, sizeof buf), 0) << type;
    zu_msg_free(&msg);
  }
  EXPECT_STREQ(buf, "untouched");
  zu_msg_free(&reset);
}

// The IPsec daemon's commands are written like every other command, from a
// record the offload daemon fills, so it never has to format them itself.
TEST(Codec, BuildsTheIpsecDaemonsCommands) {
  char apn[] = "epdg.example.net";
  char identity[] = "0001@nai.example.org";
  zu_msg *attach = zu_msg_create(CMD_IPSECATTACH);
  attach->body.cmd_ipsecattach = {1, 0, 3, 0, apn, identity, 1};
  char buf[128] = "untouched";
  EXPECT_EQ(zu_msg_build(attach, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "ipsecattach=1,0,3,0,\"epdg.example.net\",\"0001@nai.example.org\",1");
  zu_msg_free(&attach);
  // A fresh record of each: its prefix and zero fields.
  const char *const kFresh[] = {
      "ipseceauth=\"\",\"\",\"\"", "ipsecattach=0,0,0,0,\"\",\"\",0", "ipsecdetach=0,0,0,0",
      "ipsecpcscf=0,0,0,0",          "ipsecrestore=0,0,0,0",             "ipsecdns=0,0,0,0",
      "ipsecoos=0,0,0",              "ipseckeepalive=0,0,0,0,\"\",0,\"\",0",
      "ipsecdpd=0,0,0",              "ipsecdpdintvl=0,0,0",              "ipsecikedecryptadd=",
      "ipsecikedecryptdel=",         "ipsecespdecryptadd=",              "ipsecespdecryptdel="};
  for (uint32_t type = CMD_IPSECEAUTH; type <= CMD_IPSECESPDECRYPTDEL; ++type) {
    zu_msg *msg = zu_msg_create(type);
    strcpy(buf, "untouched");
    EXPECT_EQ(zu_msg_build(msg, buf, sizeof buf), 1) << type;
    EXPECT_STREQ(buf, kFresh[type - CMD_IPSECEAUTH]) << type;
    zu_msg_free(&msg);
  }
}

}  // namespace
