// The build type: the property that holds it, and the test the library's
// own logging uses.
#pragma once

#include "zu/util.h"

namespace zu {

// "user" on a release build, "userdebug" or "eng" on others.
inline constexpr const char *kBuildTypeProperty = "ro.build.type";

// True on a release ("user") build, where raw protocol data stays out of the log.
inline bool is_release_build() { return is_ap_load_type("user") == 1; }

}  // namespace zu
