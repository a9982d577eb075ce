#include "build_type.h"

#include <cstring>

#include "zu/util.h"

// The platform's property store: bionic on a device, libzu's stand-in on a host.
extern "C" int __system_property_set(const char *name, const char *value);

namespace zu::tool {

bool set_build_type(const char *type) {
  __system_property_set("ro.build.type", type);
  char value[ZU_PROPERTY_VALUE_MAX];
  zu_property_get("ro.build.type", value, "");
  return std::strcmp(value, type) == 0;
}

}  // namespace zu::tool
