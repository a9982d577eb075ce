// The SHA-256 of a capture's bytes, taken as they are read: the capture's
// ID comes from it, so that any machine exporting the same bytes names the
// capture alike and the folders of many exports merge by copying.
#pragma once

#include <openssl/evp.h>

#include <memory>
#include <string>
#include <string_view>

namespace zu::tool::exporting {

class ContentHash {
 public:
  ContentHash();
  void add(std::string_view bytes);
  // The digest in lower-case hex, 64 digits; the hash is spent then.
  std::string finish();

 private:
  struct Free {
    void operator()(EVP_MD_CTX *context) const { EVP_MD_CTX_free(context); }
  };
  std::unique_ptr<EVP_MD_CTX, Free> context_;
};

// The capture's ID: the first 16 hex digits of its SHA-256 (64 bits, which
// keep a fleet's million captures apart with a chance of a clash below one
// in ten million).
inline std::string capture_id(std::string_view sha256_hex) { return std::string(sha256_hex.substr(0, 16)); }

}  // namespace zu::tool::exporting
