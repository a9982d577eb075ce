/*
 * Saves a property's value before overwriting it; undoing newest first brings a name set twice
 * back to its original value.
 */
#include "support/properties.h"

namespace zu::test {

void PropertyOverride::set(const char *name, const char *value) {
  char old[92];
  __system_property_get(name, old);
  saved_.emplace_back(name, old);
  __system_property_set(name, value);
}

PropertyOverride::~PropertyOverride() {
  for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) {
    __system_property_set(it->first.c_str(), it->second.c_str());
  }
}

}  // namespace zu::test
