/*
 * Sets a system property and judges success by reading it back, since the setter's own result is
 * ignored.
 */
#include "build_type_setting.h"

#include <cstring>

#include "util/build_type.h"
#include "util/system_properties.h"
#include "zu/util.h"

namespace zu::tool {

bool set_build_type(const char *type) {
  __system_property_set(kBuildTypeProperty, type);
  char value[ZU_PROPERTY_VALUE_MAX];
  zu_property_get(kBuildTypeProperty, value, "");
  return std::strcmp(value, type) == 0;
}

}  // namespace zu::tool
