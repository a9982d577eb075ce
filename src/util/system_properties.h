// The platform's property store: bionic on a device, src/host/ elsewhere.
#pragma once

extern "C" {
// Copies the value of name (at most 91 characters and a NUL) into value, which
// holds 92 bytes; returns its length, 0 when unset or empty.
int __system_property_get(const char *name, char *value);
// Sets name to value; 0, or -1 when refused.
int __system_property_set(const char *name, const char *value);
}
