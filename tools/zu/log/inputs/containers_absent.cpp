// Containers in a build without libarchive (the platform's): every one
// fails to open, saying so.
#include "containers.h"

namespace zu::tool {

Archive::Archive(ContainerKind kind, const std::string &) : kind_(kind) {
  error_ = "this build of zu reads no zip or gzip (built without libarchive)";
}

Archive::Archive(ContainerKind kind, std::string_view) : Archive(kind, std::string()) {}

Archive::~Archive() = default;

void Archive::fail() {}

bool Archive::next_member() { return false; }

bool Archive::next_block(std::string_view &) { return false; }

}  // namespace zu::tool
