// Sets host system properties for the length of a test.
#pragma once

#include <string>
#include <utility>
#include <vector>

extern "C" {
int __system_property_get(const char *name, char *value);
int __system_property_set(const char *name, const char *value);
}

namespace zu::test {

// Each set() remembers the property's old value; all are put back, in reverse
// order, when the object goes away. An unset property comes back empty,
// which every reader treats as unset.
class PropertyOverride {
 public:
  PropertyOverride() = default;
  PropertyOverride(const char *name, const char *value) { set(name, value); }
  ~PropertyOverride();
  PropertyOverride(const PropertyOverride &) = delete;
  PropertyOverride &operator=(const PropertyOverride &) = delete;

  void set(const char *name, const char *value);

 private:
  std::vector<std::pair<std::string, std::string>> saved_;
};

// A release ("user") build for the length of a test.
class ReleaseBuild : public PropertyOverride {
 public:
  ReleaseBuild() : PropertyOverride("ro.build.type", "user") {}
};

}  // namespace zu::test
