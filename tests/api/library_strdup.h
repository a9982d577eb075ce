// libzu's own strdup. A program finds the first strdup of the process, which
// under a sanitizer is the sanitizer's; libzu's carries its version node.
#pragma once

#include <dlfcn.h>

namespace zu::test {

using StrdupFn = char *(*)(const char *);

inline StrdupFn library_strdup() {
  return reinterpret_cast<StrdupFn>(dlvsym(RTLD_DEFAULT, "strdup", "LIBZU_0"));
}

}  // namespace zu::test
