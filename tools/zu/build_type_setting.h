// The device's build type (the property of util/build_type.h), which decides
// whether libzu masks protocol lines ("user", a release build) or leaves
// their logging to the daemon.
#pragma once

namespace zu::tool {

// Sets the build type for this process. False when the property store
// refuses it, as a device's store does for a read-only property.
bool set_build_type(const char *type);

}  // namespace zu::tool
