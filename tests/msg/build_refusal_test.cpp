// Texts that a line cannot carry: a double quote, CR or LF in a text
// written in quotes, CR or LF in a whole text. Each kind of place a text is
// written, with each such character at the start, in the middle and at the
// end of texts of several lengths: the record is refused with the buffer
// untouched, at every size; the same record without it builds its usual
// line, also when its bytes are not ASCII.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "zu/msg.h"

namespace {

struct Place {
  const char *where;
  const char *line;          // parsed into the record
  char **(*text)(zu_msg *);  // the text the test writes into
  const char *built;         // the line built with the text "ab"
  bool whole;                // written bare: a double quote is carried
};

// clang-format off
const Place kPlaces[] = {
  {"first text field", "+zudisconnect:1,\"a\",2,3,4",
   [](zu_msg *m) { return &m->body.ind_disconnect.p2; }, "+zudisconnect:1,\"ab\",2,3,4", false},
  {"later text field", "zuhol=1,\"ims\",2,\"p\",3,4,5,6,\"a\",\"b\"",
   [](zu_msg *m) { return &m->body.cmd_attach.p10; }, "zuhol=1,\"ims\",2,\"p\",3,4,5,6,\"a\",\"ab\"", false},
  {"IND_PCSCF list1 entry", "+zupcscf:1,\"c\",2,2,1,\"d1\",\"d2\",\"e1\"",
   [](zu_msg *m) { return &m->body.ind_pcscf.list1[1]; }, "+zupcscf:1,\"c\",2,2,1,\"d1\",\"ab\",\"e1\"", false},
  {"IND_DNS list2 entry", "+zudns:1,\"c\",2,2,1,\"d1\",\"d2\",\"e1\"",
   [](zu_msg *m) { return &m->body.ind_pcscf.list2[0]; }, "+zudns:1,\"c\",2,2,1,\"d1\",\"d2\",\"ab\"", false},
  {"RSP_QUERYPCSCF list1 entry", "zuquerypcscf:5,0,2,1,\"a\",\"b\",\"c\"",
   [](zu_msg *m) { return &m->body.cmd_ipsecpcscf.list1[0]; }, "zuquerypcscf:5,0,2,1,\"ab\",\"b\",\"c\"", false},
  {"RSP_QUERYPCSCF list2 entry", "zuquerypcscf:5,0,2,1,\"a\",\"b\",\"c\"",
   [](zu_msg *m) { return &m->body.cmd_ipsecpcscf.list2[0]; }, "zuquerypcscf:5,0,2,1,\"a\",\"b\",\"ab\"", false},
  {"IND_ATTACH tail", "+zuattach:1,\"x\",2,0,\"a\",\"b\",\"c\",8,9",
   [](zu_msg *m) { return &m->body.ind_attach.tail.p4_zero.p7; }, "+zuattach:1,\"x\",2,0,\"a\",\"b\",\"ab\",8,9", false},
  {"IND_HOL tail", "+zuhol:1,\"x\",2,0,\"a\",\"b\",\"c\",8,9",
   [](zu_msg *m) { return &m->body.ind_attach.tail.p4_zero.p5; }, "+zuhol:1,\"x\",2,0,\"ab\",\"b\",\"c\",8,9", false},
  {"RSP_IPSECEAUTH text after p1", "ipseceauth:",
   [](zu_msg *m) { return &m->body.rsp_simeauth.p4; }, "ipseceauth:0,0,\"ab\"", false},
  {"whole text", "+zuikedecryptadd:1,2,abc",
   [](zu_msg *m) { return &m->body.ind_ikedecryptadd.text; }, "+zuikedecryptadd:ab", true},
  {"CMD_IPSECEAUTH text", "ipseceauth=\"a\",\"b\",\"c\"",
   [](zu_msg *m) { return &m->body.cmd_ipseceauth.p2; }, "ipseceauth=\"a\",\"ab\",\"c\"", false},
  {"CMD_IPSECATTACH identity", "ipsecattach=1,0,3,0,\"epdg\",\"id\",1",
   [](zu_msg *m) { return &m->body.cmd_ipsecattach.p6; }, "ipsecattach=1,0,3,0,\"epdg\",\"ab\",1", false},
  {"CMD_IPSECDNS list2 entry", "ipsecdns=1,2,1,1,\"d1\",\"e1\"",
   [](zu_msg *m) { return &m->body.cmd_ipsecpcscf.list2[0]; }, "ipsecdns=1,2,1,1,\"d1\",\"ab\"", false},
  {"CMD_IPSECKEEPALIVE text", "ipseckeepalive=1,2,3,4,\"a\",4500,\"b\",4501",
   [](zu_msg *m) { return &m->body.cmd_ipseckeepalive.p7; }, "ipseckeepalive=1,2,3,4,\"a\",4500,\"ab\",4501", false},
  {"CMD_IPSECIKEDECRYPTADD whole text", "ipsecikedecryptadd=1,x",
   [](zu_msg *m) { return &m->body.ind_ikedecryptadd.text; }, "ipsecikedecryptadd=ab", true},
};
// clang-format on

struct Text {
  std::string text;
  char refused;  // the character the line cannot carry in it, or '\0'
};

// Bytes of UTF-8 with high bytes of every kind, some of them one bit away
// from a double quote (0xa2), CR (0x8d) or LF (0x8a): a word-wise search
// that looks at the wrong bits finds those.
constexpr char kNonAscii[] = "caf\u00e9-xyz\u00a2\u010d\u010a\u20ac";

// Each character the line cannot carry at the start, in the middle and at
// the end of texts long and short enough for each way the builder searches
// them, of 'a' and, from 8 to 15 bytes, of non-ASCII bytes cut from
// kNonAscii (a cut may fall inside a character: the builder checks bytes);
// and those non-ASCII texts without such a character.
std::vector<Text> texts() {
  std::vector<Text> out;
  auto with_each_refused = [&out](const std::string &around) {
    for (char c : {'"', '\r', '\n'}) {
      for (size_t at : {size_t{0}, around.size() / 2, around.size()}) {
        std::string text = around;
        text.insert(at, 1, c);
        out.push_back({text, c});
      }
    }
  };
  for (size_t length : {2u, 7u, 9u, 14u, 15u, 16u, 40u}) with_each_refused(std::string(length, 'a'));
  static_assert(sizeof kNonAscii - 1 >= 15);
  for (size_t length = 8; length <= 15; ++length) {
    out.push_back({std::string(kNonAscii, length), '\0'});
    with_each_refused(std::string(kNonAscii, length - 1));
  }
  return out;
}

// The line of place with text where it built "ab".
std::string built_with(const Place &place, const std::string &text) {
  std::string line = place.built;
  return line.replace(line.find("ab"), 2, text);
}

TEST(BuildRefusal, TextsTheLineCannotCarry) {
  for (const Place &place : kPlaces) {
    SCOPED_TRACE(place.where);
    zu_msg *msg = zu_msg_parse(place.line);
    ASSERT_NE(msg, nullptr);
    char clean[] = "ab";
    *place.text(msg) = clean;
    char buf[256] = "untouched";
    ASSERT_EQ(zu_msg_build(msg, buf, sizeof buf), 1);
    EXPECT_STREQ(buf, place.built);

    for (Text &t : texts()) {
      SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(t.text));
      *place.text(msg) = t.text.data();
      bool carried = t.refused == '\0' || (place.whole && t.refused == '"');
      for (unsigned size : {0u, 1u, 3u, static_cast<unsigned>(sizeof buf)}) {
        strcpy(buf, "untouched");
        EXPECT_EQ(zu_msg_build(msg, buf, size), carried ? 1 : 0) << "size " << size;
        if (!carried) {
          EXPECT_STREQ(buf, "untouched");
        }
      }
      if (carried) {
        EXPECT_EQ(buf, built_with(place, t.text));
      }
    }
    zu_msg_free(&msg);
  }
}

// Only what is written is checked: list slots past the count, and the
// texts of the tail that p4 does not choose, are left alone.
TEST(BuildRefusal, TextsNotWrittenAreNotChecked) {
  char quote[] = "a\"b";
  char buf[64] = "untouched";
  zu_msg *pcscf = zu_msg_parse("+zupcscf:1,\"c\",2,1,0,\"d1\"");
  pcscf->body.ind_pcscf.list1[1] = quote;
  pcscf->body.ind_pcscf.list2[0] = quote;
  EXPECT_EQ(zu_msg_build(pcscf, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "+zupcscf:1,\"c\",2,1,0,\"d1\"");
  zu_msg *attach = zu_msg_parse("+zuattach:1,\"x\",2,1,7,-3");
  attach->body.ind_attach.tail.p4_zero.p7 = quote;  // a tail text, not written when p4 != 0
  EXPECT_EQ(zu_msg_build(attach, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "+zuattach:1,\"x\",2,1,7,-3");
  zu_msg_free(&pcscf);
  zu_msg_free(&attach);
}

}  // namespace
