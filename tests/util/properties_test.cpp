/*
 * Checks the property store's own get and set calls, then the zu readers built on them: text,
 * bool, int32 and the load type checks. Values go in through a PropertyOverride and come back
 * through the function under test. Names no test sets, such as zu.test.unset, exercise the default
 * paths, so they must stay unset.
 */
#include <gtest/gtest.h>

#include <string>

#include "support/properties.h"
#include "zu/util.h"

namespace {

using zu::test::PropertyOverride;

TEST(PropertyStore, DeviceContracts) {
  char value[92];
  EXPECT_EQ(__system_property_get("zu.test.unset", value), 0);
  EXPECT_STREQ(value, "");
  EXPECT_EQ(__system_property_set(nullptr, "x"), -1);
  EXPECT_EQ(__system_property_set(std::string(200, 'n').c_str(), "x"), -1);
  EXPECT_EQ(__system_property_set("zu.test.long", std::string(92, 'v').c_str()), -1);

  // 91 characters are the longest value taken: with the terminator they fill the 92-byte buffer,
  // which is why 92 were refused above.
  PropertyOverride props("zu.test.max", std::string(91, 'v').c_str());
  EXPECT_EQ(__system_property_get("zu.test.max", value), 91);
  EXPECT_EQ(std::string(value), std::string(91, 'v'));
  // An empty value reads like an unset one: length 0.
  props.set("zu.test.max", "");
  EXPECT_EQ(__system_property_get("zu.test.max", value), 0);
}

TEST(PropertyGet, ValueOrDefault) {
  PropertyOverride props("zu.test.set", "abc");
  char value[92];
  EXPECT_EQ(zu_property_get("zu.test.set", value, "default"), 3);
  EXPECT_STREQ(value, "abc");
  EXPECT_EQ(zu_property_get("zu.test.unset", value, "default"), 7);
  EXPECT_STREQ(value, "default");
  std::string long_default(100, 'd');
  // The result is the full length of the default, 100, though only 91 characters fit in value, so
  // it can exceed the length of the text stored.
  EXPECT_EQ(zu_property_get("zu.test.unset", value, long_default.c_str()), 100);
  EXPECT_EQ(std::string(value), long_default.substr(0, 91));
}

TEST(PropertyGet, BoolTable) {
  struct Case {
    const char *value;
    int result;
  };
  // Only these exact lower-case words count. Other text, such as "Yes" or "2", gives 0; the
  // default 7 is left for an empty value.
  const Case cases[] = {{"no", 0},  {"false", 0}, {"off", 0}, {"0", 0},    {"n", 0},  {"yes", 1},
                        {"true", 1}, {"on", 1},    {"1", 1},   {"y", 1},    {"Yes", 0}, {"TRUE", 0},
                        {"2", 0},   {"", 7}};
  for (const Case &c : cases) {
    PropertyOverride props("zu.test.bool", c.value);
    EXPECT_EQ(zu_property_get_bool("zu.test.bool", 7), c.result) << "'" << c.value << "'";
  }
  EXPECT_EQ(zu_property_get_bool("zu.test.unset", -3), -3);
}

TEST(PropertyGet, Int32) {
  PropertyOverride props("zu.test.int", "42abc");
  EXPECT_EQ(zu_property_get_int32("zu.test.int", 5), 42);
  // Text without leading digits parses as 0; the default 5 is for an unset property only.
  props.set("zu.test.int", "abc");
  EXPECT_EQ(zu_property_get_int32("zu.test.int", 5), 0);
  EXPECT_EQ(zu_property_get_int32("zu.test.unset", 5), 5);
  EXPECT_EQ(zu_property_set("zu.test.int", "1"), -1);
  // The refused set left "abc" in place: a stored "1" would read as 1 here.
  EXPECT_EQ(zu_property_get_int32("zu.test.int", 5), 0);
}

TEST(LoadType, BuildAndModem) {
  EXPECT_EQ(is_ap_load_type("user"), 0);
  EXPECT_EQ(is_ap_load_type(""), 1);  // unset reads as the empty text
  PropertyOverride props("ro.build.type", "user");
  EXPECT_EQ(is_ap_load_type("user"), 1);
  EXPECT_EQ(is_ap_load_type("userdebug"), 0);

  props.set("ro.vendor.md_apps.load_type", "vendor");
  props.set("ro.md_apps.load_type", "plain");
  // The version property picks the source: "0" reads ro.md_apps.load_type, "1" reads
  // ro.vendor.md_apps.load_type.
  props.set("ro.vendor.md_prop_ver", "0");
  EXPECT_EQ(is_md_load_type("plain"), 1);
  EXPECT_EQ(is_md_load_type("vendor"), 0);
  props.set("ro.vendor.md_prop_ver", "1");
  EXPECT_EQ(is_md_load_type("vendor"), 1);
  props.set("ro.vendor.md_apps.load_type", "");
  EXPECT_EQ(is_md_load_type(""), 1);
}

}  // namespace
