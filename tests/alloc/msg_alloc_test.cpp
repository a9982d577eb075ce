// The message codec under failing allocations, and its allocation budgets.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "log_hooks.h"
#include "msg/field_dump.h"
#include "msg/msg_warning.h"
#include "support/interpose/allocations.h"
#include "support/properties.h"
#include "support/slot_recorder.h"
#include "zu/msg.h"

namespace zu::test {
namespace {

const std::string kMallocFailed = "[MSG] (WARNING) zu_msg_create: malloc failed!";

// The one warning a failed record allocation leaves in the log.
void expect_only_warning(const ArmedLogCapture &log, const std::string &text) {
  // The size is asserted, not just expected, because lines[0] would read past the end of an empty
  // vector. The assertion leaves this helper alone; the calling test goes on.
  std::vector<LogLine> lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ZU_LOG_WARN);
  EXPECT_EQ(lines[0].tag, ZU_LOG_TAG);
  EXPECT_EQ(lines[0].text, text);
}

TEST(MsgAllocation, CreateGivesNullOrARecordWithItsPrefix) {
  ArmedLogCapture log;
  // The body has to hold for a run in which an allocation fails as well as for one in which none
  // does, so it checks whichever outcome it finds. The log outlives the runs and is cleared at the
  // start of each.
  fail_each_allocation([&] {
    log.clear();
    zu_msg *msg;
    {
      Armed armed;
      msg = zu_msg_create(CMD_ATTACH);
    }
    if (msg == nullptr) {
      // A count of 1 shows that the record itself was refused and that nothing more was tried
      // after it.
      EXPECT_EQ(counted_allocations(), 1);
      expect_only_warning(log, kMallocFailed);
      return;
    }
    EXPECT_EQ(msg->type, uint32_t{CMD_ATTACH});
    // A failed prefix copy is not reported: the record comes without one.
    if (msg->prefix != nullptr) {
      EXPECT_STREQ(msg->prefix, "zuattach=");
    }
    // The comparison works both ways: a missing prefix must come from a failed allocation, and a
    // failed allocation that still gave a record must have cost the prefix.
    EXPECT_EQ(msg->prefix == nullptr, allocation_failed());
    EXPECT_TRUE(log.texts().empty());
    zu_msg_free(&msg);
  });
}

// The record is the first allocation; without it there is only the
// warning, also for a line that holds no keyword.
TEST(MsgAllocation, FailedRecordIsReportedOnce) {
  const struct {
    const char *function;
    std::function<zu_msg *()> make;
  } calls[] = {
      {"zu_msg_create", [] { return zu_msg_create(CMD_ATTACH); }},
      {"zu_msg_parse", [] { return zu_msg_parse("+zudisconnect:1,\"a\",2,3,4"); }},
      {"zu_msg_parse", [] { return zu_msg_parse("nothing"); }},
  };
  // The third call gets the warning although its line holds no keyword, so the parser has to
  // allocate the record before it judges the text.
  for (const auto &call : calls) {
    SlotRecorder recorder;
    zu_msg *msg;
    {
      // Just the first allocation fails; later ones would succeed. A null result therefore shows
      // that the call gives up at once and does not go on without its record.
      FailingAllocations failing(1, FailMode::kOnlyNth);
      msg = call.make();
    }
    EXPECT_EQ(msg, nullptr);
    expect_only_msg_warning(recorder, "(WARNING) %s: malloc failed!", call.function);
  }
}

// Lines of the parser's shapes: numbers and texts, a whole text, lists, a
// type without parameters.
const char *const kLines[] = {
    "zuattach=1,\"ims\",2,\"10.0.0.1\",3,4,5,6",
    "+zuikedecryptadd:1,2,abc",
    "+zupcscf:1,\"ims\",2,2,1,\"10.0.0.1\",\"10.0.0.2\",\"fe80::1\"",
    "zureset=",
};

TEST(MsgAllocation, ParseGivesNullOrTheRecordLessWhatFailed) {
  ArmedLogCapture log;
  for (const char *line : kLines) {
    SCOPED_TRACE(line);
    zu_msg *complete = zu_msg_parse(line);
    ASSERT_NE(complete, nullptr);
    // Two references are made with memory available: complete is the fully decoded line, empty a
    // record of the same type with nothing decoded. A parse that lost its parameter copy must dump
    // like empty, and one that lost just its prefix like complete.
    zu_msg *empty = zu_msg_create(complete->type);
    fail_each_allocation([&] {
      log.clear();
      zu_msg *msg;
      {
        Armed armed;
        msg = zu_msg_parse(line);
      }
      if (msg == nullptr) {
        EXPECT_EQ(counted_allocations(), 1);
        expect_only_warning(log, "[MSG] (WARNING) zu_msg_parse: malloc failed!");
        return;
      }
      EXPECT_TRUE(log.texts().empty());
      EXPECT_EQ(msg->type, complete->type);
      if (msg->prefix != nullptr) {
        EXPECT_STREQ(msg->prefix, complete->prefix);
      }
      if (msg->params == nullptr) {
        // Without the parameter copy nothing is decoded.
        EXPECT_TRUE(allocation_failed());
        EXPECT_EQ(dump(msg), dump(empty));
      } else {
        EXPECT_EQ(dump(msg), dump(complete));
      }
      // Records that lack a prefix or parameters go through the same free, which has to cope with
      // the null pointers.
      zu_msg_free(&msg);
    });
    zu_msg_free(&empty);
    zu_msg_free(&complete);
  }
}

// The internal constructors, with the text each one copies and the field
// that points to the copy.
struct Constructor {
  const char *name;
  std::function<zu_msg *()> make;
  // Null for constructors that copy no text; text_field is then empty and must not be called.
  const char *text;
  // Returns a reference to the pointer, so the test can read the field and also overwrite it in
  // its own copy of the record.
  std::function<char *&(zu_msg &)> text_field;
};

TEST(MsgAllocation, InternalConstructorsGiveNullOrTheRecordLessWhatFailed) {
  // Static, so the lambdas can use it without a capture. Its address is the same for each call,
  // which the byte comparison of two attachto bodies relies on.
  static int target = 7;
  const Constructor constructors[] = {
      {"nextepdg", [] { return zu_msg_int_nextepdg_create(1, "ims", 3, 4, 5, 6); }, "ims",
       [](zu_msg &m) -> char *& { return m.body.int_next_epdg.apn; }},
      {"attachto", [] { return zu_msg_int_attachto_create(1, &target, 3); }, nullptr, nullptr},
      {"detachto", [] { return zu_msg_int_detachto_create(1, &target); }, nullptr, nullptr},
      {"unlock", [] { return zu_msg_int_unlock_create(1, "ims", 3); }, "ims",
       [](zu_msg &m) -> char *& { return m.body.int_unlock.apn; }},
      {"pdn_detach", [] { return zu_msg_int_pdn_detach_create(1); }, nullptr, nullptr},
      {"wifi_natt", [] { return zu_msg_int_wifi_natt_create(1, "natt"); }, "natt",
       [](zu_msg &m) -> char *& { return m.body.int_wifi_natt.text; }},
      {"retry_timer_set", [] { return zu_msg_int_retry_timer_set_create(3, 60); }, "*INT_ANY*",
       [](zu_msg &m) -> char *& { return m.body.ind_oos.p2; }},
  };
  ArmedLogCapture log;
  for (const Constructor &constructor : constructors) {
    SCOPED_TRACE(constructor.name);
    zu_msg *complete = constructor.make();
    ASSERT_NE(complete, nullptr);
    fail_each_allocation([&] {
      log.clear();
      zu_msg *msg;
      {
        Armed armed;
        msg = constructor.make();
      }
      if (msg == nullptr) {
        EXPECT_EQ(counted_allocations(), 1);
        expect_only_warning(log, kMallocFailed);
        return;
      }
      EXPECT_TRUE(log.texts().empty());
      EXPECT_EQ(msg->type, complete->type);
      if (msg->prefix != nullptr) {
        EXPECT_STREQ(msg->prefix, complete->prefix);
      }
      // The text field is the params copy, or NULL with it; the rest of
      // the body is the complete record's.
      zu_msg expected = *complete;
      // Both copies are shallow: their pointers still belong to msg and complete. Clearing a field
      // in a copy therefore leaves the originals whole for zu_msg_free.
      zu_msg actual = *msg;
      if (constructor.text != nullptr) {
        if (msg->params != nullptr) {
          EXPECT_STREQ(msg->params, constructor.text);
        }
        // Holds in both cases: the field is the params copy, or both are null when that copy
        // failed.
        EXPECT_EQ(constructor.text_field(actual), msg->params);
        // Each record made its own copy of the text, so the two pointers differ even when the
        // texts agree. They are cleared on both sides to let the rest be compared.
        constructor.text_field(expected) = nullptr;
        constructor.text_field(actual) = nullptr;
      }
      // Compares the whole body, bytes the type does not use included, so a constructor must leave
      // those the same on each call.
      EXPECT_EQ(memcmp(&expected.body, &actual.body, sizeof expected.body), 0);
      zu_msg_free(&msg);
    });
    zu_msg_free(&complete);
  }
}

TEST(MsgAllocation, ParseAllocatesAtMostThreeTimesPerLine) {
  for (const char *line : kLines) {
    // The record, its prefix and its parameter copy make three. It is an upper bound, since a line
    // may need fewer. The free belongs to the measured code and must not allocate either.
    EXPECT_LE(allocations_of([&] {
                zu_msg *msg = zu_msg_parse(line);
                zu_msg_free(&msg);
              }),
              3)
        << line;
  }
}

TEST(MsgAllocation, BuildScanAndMaskedPrintAllocateNothing) {
  ReleaseBuild release;
  NoOpLogger logger;
  for (const char *line : kLines) {
    SCOPED_TRACE(line);
    // Parsing allocates, so it stays outside the counted lambda.
    zu_msg *msg = zu_msg_parse(line);
    // An array, because the scanners take a char pointer and not a literal. The fields follow the
    // order of the calls: 7 as a number, 'a,b' with a comma inside its quotes, "c", then -3. Just
    // the allocations are checked, not the values read.
    char text[] = "7,'a,b',\"c\",-3,x";
    EXPECT_EQ(allocations_of([&] {
                char built[512];
                zu_msg_build(msg, built, sizeof built);
                zu_msg_sensitive_print(msg, line);
                uint32_t u;
                int32_t i;
                uint16_t s;
                uint8_t b;
                char *p;
                char *cursor = zu_str_get_next_uint32(text, &u);
                cursor = zu_str_get_next_strptr(cursor, &p);
                cursor = zu_str_get_next_strptr(cursor, &p);
                cursor = zu_str_get_next_int32(cursor, &i);
                zu_str_get_next_uint16(zu_str_get_next_bool(text, &b), &s);
              }),
              0);
    zu_msg_free(&msg);
  }
  EXPECT_GT(logger.lines(), 0);  // the masked lines were printed
}

}  // namespace
}  // namespace zu::test
