// Realistic protocol lines, at least one for every wire type 0 to 115, as the
// modem and the daemons exchange them.
#pragma once

#include <cstddef>

namespace zu::bench {

extern const char *const kLines[];
extern const size_t kLineCount;

}  // namespace zu::bench
