// Run with ZU_PROPERTY_FILE naming testdata/build.prop: the store reads the
// file once, at first use, so this needs a process of its own.
#include <cstdio>
#include <string>

#include "support/properties.h"
#include "zu/util.h"

int main() {
  char value[92];
  bool ok = is_ap_load_type("user") == 1 && __system_property_get("ro.spaced", value) == 3 &&
            std::string(value) == "a b" && zu_property_get_int32("ro.last", 0) == 1 &&
            __system_property_get("not a property", value) == 0 && __system_property_get("", value) == 0 &&
            __system_property_get("ro.empty", value) == 0 && __system_property_get("ro.blank", value) == 0;
  puts(ok ? "properties seeded from the file" : "properties not seeded as expected");
  return ok ? 0 : 1;
}
