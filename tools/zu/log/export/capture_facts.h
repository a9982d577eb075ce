// What a capture says of the device it came from, found in its bytes as
// they are read: the build fingerprint of a bug report's header ("Build
// fingerprint: 'F'") or of a property listing ("[ro.build.fingerprint]:
// [F]"); the device is the fingerprint's device part (brand/product/
// DEVICE:release/...). One search of the bytes for "fingerprint", until
// one is found.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace zu::tool::exporting {

class CaptureFacts {
 public:
  // The next bytes of the input, cut anywhere.
  void add(std::string_view bytes);

  std::optional<std::string> build() const { return build_; }
  std::optional<std::string> device() const;

 private:
  void search(std::string_view text);

  std::string carry_;  // the end of the bytes before, for a mark cut between two
  std::optional<std::string> build_;
};

}  // namespace zu::tool::exporting
