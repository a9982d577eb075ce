/*
 * Table-driven checks of the address text helpers: which family codes accept a text, what bytes a
 * parsed address leaves, and when two IPv6 texts count as sharing a prefix.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "support/log_capture.h"
#include "zu/util.h"

namespace {

TEST(IsIpStr, Table) {
  struct Case {
    int32_t family;
    const char *text;
    int result;
  };
  // Family 1 accepts only IPv4, 2 only IPv6 and 3 either; the other codes tried, 0, 4 and -1,
  // reject even a well-formed address.
  const Case cases[] = {{3, "::1", 1},         {1, "::1", 0},     {2, "::1", 1},   {4, "1.2.3.4", 0},
                        {1, "1.2.3.4", 1},      {2, "1.2.3.4", 0}, {3, "1.2.3.4", 1}, {3, "1.2.3", 0},
                        {3, "", 0},             {0, "1.2.3.4", 0}, {-1, "::1", 0},  {2, "fe80::1%wlan0", 0}};
  for (const Case &c : cases) EXPECT_EQ(is_ip_str(c.family, c.text), c.result) << c.family << " " << c.text;
}

TEST(IpStrToBin, WritesNetworkOrderOrWarns) {
  zu::test::LogCapture log;
  unsigned char out[16] = {};
  EXPECT_EQ(ip_str_to_bin("10.0.0.1", out), 1);
  // The length is explicit because the expected bytes contain zeros, where a string comparison
  // would stop.
  EXPECT_EQ(memcmp(out, "\x0a\x00\x00\x01", 4), 0);
  EXPECT_EQ(ip_str_to_bin("fe80::1", out), 2);
  EXPECT_EQ(memcmp(out, "\xfe\x80\0\0\0\0\0\0\0\0\0\0\0\0\0\x01", 16), 0);
  // Checked before the bad input, so the one line counted below can only come from "abc".
  EXPECT_TRUE(log.lines().empty());

  EXPECT_EQ(ip_str_to_bin("abc", out), 0);
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].priority, ZU_LOG_WARN);
  EXPECT_EQ(lines[0].tag, ZU_LOG_TAG);
  EXPECT_EQ(lines[0].text, "[NID] (WARNING) wrong format of addr_str:<abc>");
}

TEST(Ipv6PrefixEq, Table) {
  struct Case {
    const char *a, *b;
    int result;
  };
  // The first four groups decide: 2001:db8::1:2:3:4 expands to 2001:db8:0:0:1:2:3:4, so its last
  // four may differ, while 0:1 against 0:2 in groups three and four does not match. NULL and ""
  // count as equal.
  const Case cases[] = {{"2001:db8::1", "2001:db8::2", 1},
                        {"2001:db8:0:1::1", "2001:db8:0:2::1", 0},
                        {"", nullptr, 1},
                        {nullptr, nullptr, 1},
                        {"", "::1", 0},
                        {"1.2.3.4", "1.2.3.4", 0},
                        {"2001:db8::1:2:3:4", "2001:db8::5:6:7:8", 1}};
  for (const Case &c : cases) {
    EXPECT_EQ(zu_is_ipv6_prefix_eq_str(c.a, c.b), c.result) << (c.a ? c.a : "NULL") << " / " << (c.b ? c.b : "NULL");
  }
}

}  // namespace
