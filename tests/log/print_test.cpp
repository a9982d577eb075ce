#include <android/log.h>
#include <gtest/gtest.h>

#include <string>

#include "support/log_capture.h"
#include "zu/log.h"

namespace {

using zu::test::LogCapture;

// Which slots print: one log call per slot, then the texts that arrived.
std::string printing_slots(LogCapture &log) {
  log.clear();
  for (int slot = 0; slot < 4; ++slot) ZU_LOG(slot, ZU_LOG_INFO, "[DBG]", 0, "%d", slot);
  std::string slots;
  for (const std::string &text : log.texts()) slots += text.back();
  return slots;
}

TEST(LogLevel, DefaultsPrintSlotsZeroAndOne) {
  LogCapture log;
  EXPECT_EQ(g_log_level, 1u);
  EXPECT_EQ(printing_slots(log), "01");
}

TEST(LogLevel, SwitchTable) {
  struct Case {
    uint32_t level;
    const char *slots;
  };
  const Case cases[] = {{0, "0"}, {2, "012"}, {3, "0123"}, {7, "0123"}, {UINT32_MAX, "0123"}, {1, "01"}};
  LogCapture log;
  for (const Case &c : cases) {
    zu_log_switch_lv(c.level);
    EXPECT_EQ(g_log_level, c.level);
    EXPECT_EQ(printing_slots(log), c.slots) << "level " << c.level;
  }
}

TEST(LogLevel, EnableThenDisableSilencesAllFourSlots) {
  LogCapture log;
  zu_log_enable();
  EXPECT_EQ(printing_slots(log), "0123");
  zu_log_disable();
  EXPECT_EQ(printing_slots(log), "");
}

TEST(LogLevel, SameLevelLeavesEnableAndDisableAlone) {
  LogCapture log;
  zu_log_disable();
  zu_log_switch_lv(1);
  EXPECT_EQ(printing_slots(log), "");
  zu_log_switch_lv(2);
  EXPECT_EQ(printing_slots(log), "012");

  zu_log_switch_lv(0);
  zu_log_enable();
  EXPECT_EQ(g_log_level, 0u);
  EXPECT_EQ(printing_slots(log), "0123");
  zu_log_switch_lv(1);
  EXPECT_EQ(printing_slots(log), "01");
}

// The tag is written out, not taken from zu/log.h: log readers filter on
// it, so a change to ZU_LOG_TAG must fail here.
TEST(LogPrint, LineLayoutPriorityAndTag) {
  LogCapture log;
  ZU_LOG(1, ZU_LOG_WARN, "[SKT]", 0, "Tx to socket[%s]-fd:%d, len:%d", "zud_dns", 7, 12);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ZU_LOG_WARN);
  EXPECT_EQ(lines[0].tag, "[duri_va]");
  EXPECT_EQ(lines[0].text, "[SKT] Tx to socket[zud_dns]-fd:7, len:12");
}

TEST(LogPrint, TagFlagWithoutRegistryGivesPlainPrefix) {
  LogCapture log;
  for (int flag : {0, 1, 2}) ZU_LOG(0, ZU_LOG_INFO, "[SKT]", flag, "x");
  EXPECT_EQ(log.texts(), (std::vector<std::string>{"[SKT] x", "[SKT] x", "[SKT] x"}));
}

TEST(LogPrint, EmptyMessageGivesErrorLine) {
  LogCapture log;
  const char *empty = "";
  EXPECT_EQ(zu_print_lv[0](ZU_LOG_ERROR, "T", "[DBG]", 0, "%s", empty), 0);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "__zu_print: ERROR");
  EXPECT_EQ(lines[0].priority, ZU_LOG_ERROR);
  EXPECT_EQ(lines[0].tag, "T");
}

TEST(LogPrint, PercentSignReachesLogUnchanged) {
  LogCapture log;
  ZU_LOG(0, ZU_LOG_INFO, "[MSG]", 0, "%s", "100%s %d%%");
  EXPECT_EQ(log.texts(), std::vector<std::string>{"[MSG] 100%s %d%%"});
}

// Through liblog itself, as on a device: lines longer than liblog's own
// format buffer (1023 characters) reach the logger whole, up to
// ZU_LOG_LINE_MAX, and the slot returns what liblog returns for the same line.
TEST(LogPrint, LinesUpToTheLimitReachTheLogWhole) {
  LogCapture log;
  for (size_t length : {1023, 1024, 1028, ZU_LOG_LINE_MAX}) {
    log.clear();
    std::string data(length - std::string("[SKT] Data:[]").size(), 'd');
    int result = ZU_LOG(1, ZU_LOG_INFO, "[SKT]", 0, "Data:[%s]", data.c_str());
    auto texts = log.texts();
    ASSERT_EQ(texts.size(), 1u) << length;
    EXPECT_EQ(texts[0], "[SKT] Data:[" + data + "]") << length;
    EXPECT_EQ(result, __android_log_write(ZU_LOG_INFO, ZU_LOG_TAG, texts[0].c_str())) << length;
  }
}

// The limit is written out too, for the same reason as the tag: 2047
// characters are "[DBG] " and 2041 of the message.
TEST(LogPrint, LongMessageIsCutAt2047Characters) {
  LogCapture log;
  std::string message(3000, 'm');
  ZU_LOG(0, ZU_LOG_INFO, "[DBG]", 0, "%s", message.c_str());
  auto texts = log.texts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], "[DBG] " + message.substr(0, 2041));
}

TEST(LogPrint, PrefixFillingTheBufferIsCutNotOverrun) {
  LogCapture log;
  for (size_t subtag_length : {ZU_LOG_LINE_MAX - 1, ZU_LOG_LINE_MAX, ZU_LOG_LINE_MAX + 1, 5000}) {
    log.clear();
    std::string subtag(subtag_length, 's');
    ZU_LOG(0, ZU_LOG_INFO, subtag.c_str(), 0, "%s", "message");
    auto texts = log.texts();
    ASSERT_EQ(texts.size(), 1u) << subtag_length;
    EXPECT_EQ(texts[0], (subtag + " message").substr(0, ZU_LOG_LINE_MAX)) << subtag_length;
  }
}

}  // namespace
