// Texts that a line cannot carry: a double quote, CR or LF in a text
// written in quotes, CR or LF in a whole text. Each kind of place a text is
// written, with each such character at the start, in the middle and at the
// end of texts of several lengths: the record is refused with the buffer
// untouched, at every size; the same record without it builds its usual
// line.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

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
};
// clang-format on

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

    // Texts short and long enough for each way the builder searches them.
    for (char c : {'"', '\r', '\n'}) {
      for (size_t length : {2u, 7u, 9u, 14u, 15u, 16u, 40u}) {
        for (size_t at : {size_t{0}, length / 2, length}) {
          std::string text(length, 'a');
          text.insert(at, 1, c);
          SCOPED_TRACE(testing::Message() << "text " << testing::PrintToString(text));
          *place.text(msg) = text.data();
          bool carried = place.whole && c == '"';
          for (unsigned size : {0u, 1u, 3u, static_cast<unsigned>(sizeof buf)}) {
            strcpy(buf, "untouched");
            EXPECT_EQ(zu_msg_build(msg, buf, size), carried ? 1 : 0) << "size " << size;
            if (!carried) {
              EXPECT_STREQ(buf, "untouched");
            }
          }
          if (carried) {
            std::string expected = std::string("+zuikedecryptadd:") + text;
            EXPECT_STREQ(buf, expected.c_str());
          }
        }
      }
    }
    zu_msg_free(&msg);
  }
}

// Only what is written is checked: a text of a type that writes no line,
// and list slots past the count, are left alone.
TEST(BuildRefusal, TextsNotWrittenAreNotChecked) {
  char quote[] = "a\"b";
  char buf[64] = "untouched";
  zu_msg *eauth = zu_msg_create(CMD_IPSECEAUTH);
  eauth->body.cmd_ipseceauth.p1 = quote;
  EXPECT_EQ(zu_msg_build(eauth, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "untouched");
  zu_msg *pcscf = zu_msg_parse("+zupcscf:1,\"c\",2,1,0,\"d1\"");
  pcscf->body.ind_pcscf.list1[1] = quote;
  pcscf->body.ind_pcscf.list2[0] = quote;
  EXPECT_EQ(zu_msg_build(pcscf, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "+zupcscf:1,\"c\",2,1,0,\"d1\"");
  zu_msg *attach = zu_msg_parse("+zuattach:1,\"x\",2,1,7,-3");
  attach->body.ind_attach.tail.p4_zero.p7 = quote;  // a tail text, not written when p4 != 0
  EXPECT_EQ(zu_msg_build(attach, buf, sizeof buf), 1);
  EXPECT_STREQ(buf, "+zuattach:1,\"x\",2,1,7,-3");
  zu_msg_free(&eauth);
  zu_msg_free(&pcscf);
  zu_msg_free(&attach);
}

}  // namespace
