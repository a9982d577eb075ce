#include "content_hash.h"

#include <cstdlib>

#include "hex.h"

namespace zu::tool::exporting {

ContentHash::ContentHash() : context_(EVP_MD_CTX_new()) {
  // Out of memory, or no SHA-256 in the library: nothing to export with.
  if (!context_ || EVP_DigestInit_ex(context_.get(), EVP_sha256(), nullptr) != 1) std::abort();
}

void ContentHash::add(std::string_view bytes) { EVP_DigestUpdate(context_.get(), bytes.data(), bytes.size()); }

std::string ContentHash::finish() {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  EVP_DigestFinal_ex(context_.get(), digest, &size);
  return hex(digest, size);
}

}  // namespace zu::tool::exporting
