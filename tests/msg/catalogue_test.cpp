// Type numbers, prefixes, and making and releasing bare records.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <string>

#include "zu/msg.h"

namespace {

// The record's layout is ABI: daemons built against another copy of the
// header read the same bytes.
static_assert(offsetof(zu_msg, body) == 3 * sizeof(void *));
static_assert(sizeof(zu_msg::body) == sizeof(zu_msg::body.ind_pcscf), "types 2 and 3 are the largest");
static_assert(sizeof(zu_msg::body.int_attach_to.p2) == sizeof(void *));
static_assert(sizeof(zu_msg::body.int_detach_to.p2) == sizeof(void *));
static_assert(IND_DISCONNECT == 0 && IND_ESPDECRYPTDEL == 10 && IND_DETACH == 13);
// With both ends of each range pinned, commands cover 14 to 64 and responses 65 to 115, 51 numbers
// each, so a command and its response lie a constant 51 apart.
static_assert(CMD_ATTACH == 14 && CMD_IPSECEAUTH == 18 && CMD_SIM == 41 && CMD_RESET == 64);
static_assert(RSP_ATTACH == 65 && RSP_IPSECEAUTH == 69 && RSP_QUERYPCSCF == 110 && RSP_RESET == 115);
static_assert(INTERNAL_NEXT_EPDG == 116 && INTERNAL_UNLOCK == 119 && INTERNAL_WIFI_NATT == 121);

struct PrefixCase {
  uint32_t type;
  const char *prefix;
};

// Takes numbers at the ends of each kind's range and some between. 122 is one past the last type,
// and 0x80000000 and UINT32_MAX would turn negative if the lookup treated the type as a signed
// int.
const PrefixCase kPrefixes[] = {
    {0, "+zudisconnect:"},    {10, "+zuespdecryptdel:"}, {11, "+zuattach:"},        {13, "+zudetach:"},
    {14, "zuattach="},        {17, "zudpd="},            {18, "ipseceauth="},       {28, "ipsecikedecryptadd="},
    {41, "zusim="},           {64, "zureset="},          {65, "zuattach:"},         {69, "ipseceauth:"},
    {110, "zuquerypcscf:"},   {115, "zureset:"},         {116, "INTERNAL_NEXT_EPDG"}, {117, "INTERNAL_ATTACH_TO"},
    {118, "INTERNAL_DETACH_TO"}, {119, "INTERNAL_UNLOCK"}, {120, "INTERNAL_PDN_DETACH"}, {121, "INTERNAL_WIFI_NATT"},
    {122, "UNKNOWN"},         {0x80000000u, "UNKNOWN"},  {UINT32_MAX, "UNKNOWN"},
};

TEST(Catalogue, PrefixesAtTheRangeBorders) {
  for (const PrefixCase &c : kPrefixes) {
    // An unknown type still yields a record: it keeps the number it was given and gets the prefix
    // "UNKNOWN".
    zu_msg *msg = zu_msg_create(c.type);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->type, c.type);
    EXPECT_STREQ(msg->prefix, c.prefix) << c.type;
    zu_msg_free(&msg);
  }
}

// A command and its response share their keyword; the three indications
// 11 to 13 share it with both.
TEST(Catalogue, KindsShareTheirKeywords) {
  for (uint32_t command = CMD_ATTACH; command <= CMD_RESET; ++command) {
    zu_msg *cmd = zu_msg_create(command);
    // The distance is 65 - 14 = 51, so command 14 is paired with response 65 and command 64 with
    // response 115.
    zu_msg *rsp = zu_msg_create(command + (RSP_ATTACH - CMD_ATTACH));
    // Drops the final mark, so the checks below prove both the shared word and the mark of each
    // kind.
    std::string keyword(cmd->prefix, strlen(cmd->prefix) - 1);
    EXPECT_EQ(std::string(cmd->prefix), keyword + "=");
    EXPECT_EQ(std::string(rsp->prefix), keyword + ":");
    if (command <= CMD_DETACH) {
      // Here the distance is 14 - 11 = 3: command 14 is paired with indication 11.
      zu_msg *ind = zu_msg_create(command - (CMD_ATTACH - IND_ATTACH));
      EXPECT_EQ(std::string(ind->prefix), "+" + keyword + ":");
      zu_msg_free(&ind);
    }
    zu_msg_free(&cmd);
    zu_msg_free(&rsp);
  }
}

TEST(Catalogue, FreshRecordIsZeroButTypeAndPrefix) {
  const unsigned char zero[sizeof(zu_msg::body)] = {};
  // Runs past 121, the last type, so records of unknown types must start out zeroed too.
  for (uint32_t type = 0; type <= 130; ++type) {
    zu_msg *msg = zu_msg_create(type);
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->params, nullptr);
    EXPECT_EQ(memcmp(&msg->body, zero, sizeof zero), 0) << type;
    zu_msg_free(&msg);
  }
}

TEST(Catalogue, FreeReleasesOnlyWhatTheRecordOwns) {
  zu_msg_free(nullptr);
  zu_msg *msg = nullptr;
  zu_msg_free(&msg);

  // An array on the stack: if the record freed its body texts, this would be an invalid free.
  char own_text[] = "caller's";
  msg = zu_msg_create(CMD_SIMIMSI);
  msg->body.cmd_emget.p2 = own_text;
  zu_msg_free(&msg);
  EXPECT_EQ(msg, nullptr);
  EXPECT_STREQ(own_text, "caller's");
  zu_msg_free(&msg);

  msg = zu_msg_create(RSP_RESET);
  // The prefix is a heap block of its own. It is set to null after this free, since zu_msg_free
  // would otherwise release it a second time; a null prefix must be accepted.
  free(msg->prefix);
  msg->prefix = nullptr;
  zu_msg_free(&msg);
  EXPECT_EQ(msg, nullptr);
}

}  // namespace
