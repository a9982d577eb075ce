// System-property readers and the build-type tests.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "util/build_type.h"
#include "util/refused.h"
#include "util/system_properties.h"
#include "zu/util.h"

namespace {

// The comparison is exact and case-sensitive. The array reference fixes the list at five words, so
// a list of another length does not compile.
bool matches_any(const char *value, const char *const (&words)[5]) {
  for (const char *word : words) {
    if (strcmp(value, word) == 0) return true;
  }
  return false;
}

// The property's value and length; a NULL name reads as an unset property
// (errno EINVAL).
int read_property(const char *name, char *value) {
  if (name != nullptr) return __system_property_get(name, value);
  value[0] = '\0';
  return zu::refused(0);
}

}  // namespace

extern "C" {

// A NULL default is the empty text (errno EINVAL); without a buffer there is
// nowhere to write: -1.
ZU_API int zu_property_get(const char *name, char *value, const char *default_value) {
  if (value == nullptr) return zu::refused(-1);
  int length = read_property(name, value);
  if (length > 0) return length;
  if (default_value == nullptr) default_value = zu::refused("");
  // snprintf returns the default's full length, even when the text was cut to fit the buffer.
  return snprintf(value, ZU_PROPERTY_VALUE_MAX, "%s", default_value);
}

// The default stands in only for an unset or empty property. A set value found in neither list
// gives 0, whatever the default: "TRUE" or "2" reads as 0 even with a default of 1.
ZU_API int zu_property_get_bool(const char *name, int default_value) {
  static const char *const kFalse[] = {"no", "false", "off", "0", "n"};
  static const char *const kTrue[] = {"yes", "true", "on", "1", "y"};
  char value[ZU_PROPERTY_VALUE_MAX];
  if (read_property(name, value) == 0) return default_value;
  if (matches_any(value, kFalse)) return 0;
  return matches_any(value, kTrue) ? 1 : 0;
}

ZU_API int32_t zu_property_get_int32(const char *name, int32_t default_value) {
  char value[ZU_PROPERTY_VALUE_MAX];
  if (read_property(name, value) == 0) return default_value;
  // atoi stops at the first character that is no digit: "12ab" gives 12, and "abc" gives 0 rather
  // than the default.
  return atoi(value);
}

ZU_API int zu_property_set(const char *, const char *) { return -1; }

ZU_API int is_ap_load_type(const char *type) {
  if (type == nullptr) return zu::refused(0);
  char value[ZU_PROPERTY_VALUE_MAX];
  zu_property_get(zu::kBuildTypeProperty, value, "");
  return strcmp(value, type) == 0 ? 1 : 0;
}

ZU_API int is_md_load_type(const char *type) {
  if (type == nullptr) return zu::refused(0);
  char value[ZU_PROPERTY_VALUE_MAX];
  // The vendor property is chosen when the version is set and its number is at least 1: "2"
  // selects it, while "0", "abc" or an unset version selects the other name. The version is tested
  // before the next read, which reuses the same buffer.
  bool vendor = __system_property_get("ro.vendor.md_prop_ver", value) != 0 && atoi(value) >= 1;
  zu_property_get(vendor ? "ro.vendor.md_apps.load_type" : "ro.md_apps.load_type", value, "");
  return strcmp(value, type) == 0 ? 1 : 0;
}

}  // extern "C"
