// The record, prefix and parameter allocations of zu_msg_create and
// zu_msg_parse failing one at a time.
#include <gtest/gtest.h>

#include <string>

#include "field_dump.h"
#include "msg_warning.h"
#include "support/interpose/allocations.h"
#include "support/log_capture.h"
#include "support/slot_recorder.h"
#include "zu/msg.h"


namespace {

using zu::test::LogCapture;
using zu::test::SlotRecorder;

// Runs call with the allocation number `fail` (0 the first) failing.
template <class Call>
auto with_failing_malloc(long fail, Call call) {
  // The helper counts allocations from 1, hence the added one: fail 1 makes the second allocation
  // fail and lets the others succeed. The object must outlive the call, so it is a named local.
  zu::test::FailingAllocations failing(fail + 1, zu::test::FailMode::kOnlyNth);
  return call();
}

void expect_malloc_warning(const SlotRecorder &recorder, const char *function) {
  zu::test::expect_only_msg_warning(recorder, "(WARNING) %s: malloc failed!", function);
}

TEST(AllocationFailure, CreateWithoutRecordLogsWithoutPrefixDoesNot) {
  {
    SlotRecorder recorder;
    EXPECT_EQ(with_failing_malloc(0, [] { return zu_msg_create(CMD_ATTACH); }), nullptr);
    expect_malloc_warning(recorder, "zu_msg_create");
  }
  LogCapture capture;
  // The second allocation is the prefix. Losing it costs neither the record nor its type, and
  // nothing is logged.
  zu_msg *msg = with_failing_malloc(1, [] { return zu_msg_create(CMD_ATTACH); });
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->type, CMD_ATTACH);
  EXPECT_EQ(msg->prefix, nullptr);
  EXPECT_TRUE(capture.lines().empty());
  char buf[32];
  msg->body.cmd_attach.p1 = 5;
  EXPECT_EQ(zu_msg_build(msg, buf, sizeof buf), 1);
  // Building does not need the prefix: p1 is the 5 set above, and the untouched fields come out as
  // 0 or an empty quoted string.
  EXPECT_STREQ(buf, "5,\"\",0,\"\",0,0,0,0");
  zu_msg_free(&msg);
}

// Allocation 0 is the record, 1 the prefix and 2 the parameters. Only the first makes parsing
// return null and warn; after the others the caller gets a message with a null member.
TEST(AllocationFailure, ParseReportsOnlyTheRecord) {
  const char *line = "+zudisconnect:1,\"a\",2,3,4";
  {
    SlotRecorder recorder;
    EXPECT_EQ(with_failing_malloc(0, [line] { return zu_msg_parse(line); }), nullptr);
    expect_malloc_warning(recorder, "zu_msg_parse");
  }
  LogCapture capture;
  zu_msg *no_prefix = with_failing_malloc(1, [line] { return zu_msg_parse(line); });
  ASSERT_NE(no_prefix, nullptr);
  EXPECT_EQ(no_prefix->prefix, nullptr);
  EXPECT_EQ(zu::test::dump(no_prefix), "p1=1 p2='a' p3=2 p4=3 p5=4");

  zu_msg *no_params = with_failing_malloc(2, [line] { return zu_msg_parse(line); });
  ASSERT_NE(no_params, nullptr);
  EXPECT_STREQ(no_params->prefix, "+zudisconnect:");
  EXPECT_EQ(no_params->params, nullptr);
  // Without the parameter copy no field is filled, though the line held five values, and the
  // prefix is still there.
  EXPECT_EQ(zu::test::dump(no_params), "p1=0 p2=NULL p3=0 p4=0 p5=0");

  zu_msg *whole = with_failing_malloc(2, [] { return zu_msg_parse("+zuikedecryptadd:1,2"); });
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(whole->body.ind_ikedecryptadd.text, nullptr);
  // The capture was opened before the three partial parses, so this covers all of them.
  EXPECT_TRUE(capture.lines().empty());
  // Freeing has to cope with each of these partly filled messages.
  zu_msg_free(&no_prefix);
  zu_msg_free(&no_params);
  zu_msg_free(&whole);

  // A line without keyword with no memory for the record: the record comes first.
  SlotRecorder recorder;
  EXPECT_EQ(with_failing_malloc(0, [] { return zu_msg_parse("nothing"); }), nullptr);
  expect_malloc_warning(recorder, "zu_msg_parse");
}

}  // namespace
