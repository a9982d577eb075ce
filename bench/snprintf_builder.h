// The builder written with one snprintf per line and the literal formats of
// every type, the way a daemon author would: the baseline the library's
// builder is measured against, and the reference its output must equal.
#pragma once

#include "zu/msg.h"

namespace zu::bench {

// Same contract as zu_msg_build: 1 when the type is built, 0 when refused.
int snprintf_build(const zu_msg *msg, char *buf, unsigned int size);

}  // namespace zu::bench
