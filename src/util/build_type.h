// The build-type test the library's own logging uses.
#pragma once

#include "zu/util.h"

namespace zu {

// True on a release ("user") build, where raw protocol data stays out of the log.
inline bool is_release_build() { return is_ap_load_type("user") == 1; }

}  // namespace zu
