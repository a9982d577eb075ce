#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "field_dump.h"
#include "msg_warning.h"
#include "support/interpose/allocations.h"
#include "support/log_capture.h"
#include "support/slot_recorder.h"
#include "zu/msg.h"

namespace {

using zu::test::LogCapture;
using zu::test::SlotRecorder;

TEST(InternalMessages, RecordsHoldTheirArguments) {
  int target = 42;
  zu_msg *next = zu_msg_int_nextepdg_create(1, "ims", 3, 4, 5, 0xffffffffu);
  zu_msg *attach = zu_msg_int_attachto_create(7, &target, 9);
  zu_msg *detach = zu_msg_int_detachto_create(8, reinterpret_cast<void *>(UINTPTR_MAX));
  zu_msg *unlock = zu_msg_int_unlock_create(2, "", 6);
  zu_msg *pdn = zu_msg_int_pdn_detach_create(11);
  zu_msg *natt = zu_msg_int_wifi_natt_create(12, "10.0.0.1:4500");
  zu_msg *retry = zu_msg_int_retry_timer_set_create(3, 60);

  ASSERT_TRUE(next && attach && detach && unlock && pdn && natt && retry);
  const struct {
    zu_msg *msg;
    uint32_t type;
    const char *prefix;
  } headers[] = {{next, INTERNAL_NEXT_EPDG, "INTERNAL_NEXT_EPDG"}, {attach, INTERNAL_ATTACH_TO, "INTERNAL_ATTACH_TO"},
                 {detach, INTERNAL_DETACH_TO, "INTERNAL_DETACH_TO"}, {unlock, INTERNAL_UNLOCK, "INTERNAL_UNLOCK"},
                 {pdn, INTERNAL_PDN_DETACH, "INTERNAL_PDN_DETACH"}, {natt, INTERNAL_WIFI_NATT, "INTERNAL_WIFI_NATT"},
                 {retry, CMD_RTIMERSET, "zurtimerset="}};
  for (const auto &h : headers) {
    EXPECT_EQ(h.msg->type, h.type);
    EXPECT_STREQ(h.msg->prefix, h.prefix) << h.type;
  }

  const auto &n = next->body.int_next_epdg;
  EXPECT_EQ(n.p1, 1u);
  EXPECT_STREQ(n.apn, "ims");
  EXPECT_EQ(n.apn, next->params);
  EXPECT_EQ(n.p3, 3u);
  EXPECT_EQ(n.p4, 4u);
  EXPECT_EQ(n.p5, 5u);
  EXPECT_EQ(n.p6, 0xffffffffu);

  EXPECT_EQ(attach->body.int_attach_to.p1, 7u);
  EXPECT_EQ(attach->body.int_attach_to.p2, &target);
  EXPECT_EQ(attach->body.int_attach_to.p3, 9u);
  EXPECT_EQ(attach->params, nullptr);
  // The pointer-sized value keeps all its bits.
  EXPECT_EQ(reinterpret_cast<uintptr_t>(detach->body.int_detach_to.p2), UINTPTR_MAX);
  EXPECT_EQ(detach->params, nullptr);

  EXPECT_STREQ(unlock->body.int_unlock.apn, "");
  EXPECT_EQ(unlock->body.int_unlock.apn, unlock->params);
  EXPECT_EQ(unlock->body.int_unlock.p3, 6u);

  EXPECT_STREQ(natt->body.int_wifi_natt.text, "10.0.0.1:4500");
  EXPECT_EQ(natt->body.int_wifi_natt.text, natt->params);

  const auto &r = retry->body.ind_oos;
  EXPECT_EQ(r.p1, 3u);
  EXPECT_STREQ(r.p2, "*INT_ANY*");
  EXPECT_EQ(r.p2, retry->params);
  EXPECT_EQ(r.p3, 0u);
  EXPECT_EQ(r.p4, 60u);

  for (zu_msg *msg : {next, attach, detach, unlock, pdn, natt, retry}) zu_msg_free(&msg);
  EXPECT_EQ(target, 42);  // the caller's memory is not the record's
}

// The layout table lists each internal record's fields in the order and
// under the names that its constructor fills.
TEST(InternalMessages, TableListsWhatTheConstructorsFill) {
  void *pointer = reinterpret_cast<void *>(uintptr_t{0x1234});
  const struct {
    zu_msg *msg;
    const char *fields;
  } cases[] = {
      {zu_msg_int_nextepdg_create(1, "ims", 3, 4, 5, 6), "p1=1 apn='ims' p3=3 p4=4 p5=5 p6=6"},
      {zu_msg_int_attachto_create(7, pointer, 9), "p1=7 p2=4660 p3=9"},
      {zu_msg_int_detachto_create(8, pointer), "p1=8 p2=4660"},
      {zu_msg_int_unlock_create(2, "sos", 6), "p1=2 apn='sos' p3=6"},
      {zu_msg_int_pdn_detach_create(11), "p1=11"},
      {zu_msg_int_wifi_natt_create(12, "10.0.0.1:4500"), "p1=12 text='10.0.0.1:4500'"},
  };
  for (auto c : cases) {
    ASSERT_NE(c.msg, nullptr);
    EXPECT_EQ(zu::test::dump(c.msg), c.fields) << c.msg->type;
    zu_msg_free(&c.msg);
  }
}

TEST(InternalMessages, UnsetFieldsAreZero) {
  // The record's whole body beyond its own fields stays zero.
  zu_msg *pdn = zu_msg_int_pdn_detach_create(0xabcdef01u);
  ASSERT_NE(pdn, nullptr);
  EXPECT_EQ(pdn->params, nullptr);
  zu_msg expected{};
  expected.body.int_pdn_detach.p1 = 0xabcdef01u;
  EXPECT_EQ(memcmp(&pdn->body, &expected.body, sizeof expected.body), 0);
  zu_msg_free(&pdn);
  EXPECT_EQ(pdn, nullptr);
}

TEST(InternalMessages, RetryTimerCommandBuildsAsAWireLine) {
  zu_msg *retry = zu_msg_int_retry_timer_set_create(3, 60);
  ASSERT_NE(retry, nullptr);
  char line[64];
  EXPECT_EQ(zu_msg_build(retry, line, sizeof line), 1);
  EXPECT_STREQ(line, "zurtimerset=3,\"*INT_ANY*\",0,60");
  zu_msg_free(&retry);
}

TEST(InternalMessages, InternalRecordsAreNotBuilt) {
  zu_msg *unlock = zu_msg_int_unlock_create(1, "ims", 2);
  ASSERT_NE(unlock, nullptr);
  char line[16] = "untouched";
  EXPECT_EQ(zu_msg_build(unlock, line, sizeof line), 0);
  EXPECT_STREQ(line, "untouched");
  zu_msg_free(&unlock);
}

TEST(InternalMessages, NullApnIsRefusedWithTheConstructorsName) {
  SlotRecorder recorder;
  EXPECT_EQ(zu_msg_int_nextepdg_create(1, nullptr, 3, 4, 5, 6), nullptr);
  EXPECT_EQ(zu_msg_int_unlock_create(1, nullptr, 3), nullptr);
  const auto calls = recorder.calls();
  ASSERT_EQ(calls.size(), 2u);
  zu::test::expect_msg_warning(calls[0], "(WARNING) %s: APN is NULL!", "zu_msg_int_nextepdg_create");
  zu::test::expect_msg_warning(calls[1], "(WARNING) %s: APN is NULL!", "zu_msg_int_unlock_create");
}

TEST(InternalMessages, NullNatTraversalTextGivesARecordWithoutText) {
  zu_msg *natt = zu_msg_int_wifi_natt_create(5, nullptr);
  ASSERT_NE(natt, nullptr);
  EXPECT_EQ(natt->body.int_wifi_natt.p1, 5u);
  EXPECT_EQ(natt->body.int_wifi_natt.text, nullptr);
  EXPECT_EQ(natt->params, nullptr);
  zu_msg_free(&natt);
}

// Each constructor, with its first, second, ... allocation failing in turn:
// a failed record gives NULL and the warning of zu_msg_create; a failed text
// copy gives a record without text; nothing leaks or crashes.
TEST(InternalMessages, EveryAllocationFailingInTurn) {
  const struct {
    const char *name;
    std::function<zu_msg *()> make;
    bool has_text;
  } constructors[] = {
      {"nextepdg", [] { return zu_msg_int_nextepdg_create(1, "ims", 3, 4, 5, 6); }, true},
      {"attachto", [] { return zu_msg_int_attachto_create(1, nullptr, 3); }, false},
      {"detachto", [] { return zu_msg_int_detachto_create(1, nullptr); }, false},
      {"unlock", [] { return zu_msg_int_unlock_create(1, "ims", 3); }, true},
      {"pdn_detach", [] { return zu_msg_int_pdn_detach_create(1); }, false},
      {"wifi_natt", [] { return zu_msg_int_wifi_natt_create(1, "x"); }, true},
      {"retry_timer_set", [] { return zu_msg_int_retry_timer_set_create(1, 2); }, true},
  };
  for (const auto &c : constructors) {
    for (long allowed = 0;; ++allowed) {
      LogCapture log;
      zu_msg *msg;
      bool failure_happened;
      {
        zu::test::FailingAllocations failing(allowed + 1, zu::test::FailMode::kOnlyNth);
        msg = c.make();
        failure_happened = failing.failed();
      }
      std::vector<std::string> texts = log.texts();
      if (allowed == 0) {
        EXPECT_EQ(msg, nullptr) << c.name;
        EXPECT_EQ(texts, std::vector<std::string>{"[MSG] (WARNING) zu_msg_create: malloc failed!"}) << c.name;
      }
      if (msg) {
        EXPECT_TRUE(texts.empty()) << c.name << " allowed " << allowed;
        if (c.has_text && !msg->params) {
          EXPECT_TRUE(failure_happened) << c.name;
        }
        zu_msg_free(&msg);
      }
      if (!failure_happened) break;  // every allocation of the constructor succeeded
    }
  }
}

}  // namespace
