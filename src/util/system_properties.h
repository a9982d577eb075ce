// The platform's property store: bionic on a device, src/host/ elsewhere.
#pragma once

#include "zu/util.h"

extern "C" {
// Copies the value of name (its characters and a NUL, at most
// ZU_PROPERTY_VALUE_MAX bytes) into value, which holds that many; returns
// its length, 0 when unset or empty.
int __system_property_get(const char *name, char *value);
// Sets name to value; 0, or -1 when refused.
int __system_property_set(const char *name, const char *value);
}
