// The warnings of the message code: slot 0, priority WARN, the library's
// tag, sub-tag "[MSG]", tag flag 1, and a format whose %s names the function.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/slot_recorder.h"
#include "zu/log.h"

namespace zu::test {

// call is the warning of format, made by function.
inline void expect_msg_warning(const SlotCall &call, const std::string &format, const std::string &function) {
  EXPECT_EQ(call.slot, 0);
  EXPECT_EQ(call.priority, ZU_LOG_WARN);
  EXPECT_EQ(call.tag, ZU_LOG_TAG);
  EXPECT_EQ(call.subtag, "[MSG]");
  EXPECT_EQ(call.tag_flag, 1);
  EXPECT_EQ(call.format, format);
  EXPECT_EQ(call.text, std::string(format).replace(format.find("%s"), 2, function));
}

// The recorder saw that one warning and no other call.
inline void expect_only_msg_warning(const SlotRecorder &recorder, const std::string &format,
                                    const std::string &function) {
  std::vector<SlotCall> calls = recorder.calls();
  ASSERT_EQ(calls.size(), 1u);
  expect_msg_warning(calls[0], format, function);
}

}  // namespace zu::test
