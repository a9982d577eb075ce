// Run with ZU_PROPERTY_FILE naming testdata/build.prop: the store reads the
// file once, at first use, so this needs a process of its own. With the
// argument "unreadable", ZU_PROPERTY_FILE names a file that cannot be read.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/properties.h"
#include "zu/util.h"

namespace {

bool seeded_from_file() {
  char value[92];
  return is_ap_load_type("user") == 1 && __system_property_get("ro.spaced", value) == 3 &&
         std::string(value) == "a b" && zu_property_get_int32("ro.last", 0) == 1 &&
         __system_property_get("not a property", value) == 0 && __system_property_get("", value) == 0 &&
         __system_property_get("ro.empty", value) == 0 && __system_property_get("ro.blank", value) == 0;
}

// The store stays empty, and standard error gets one line naming the file,
// however often properties are read.
bool warned_once_of_unreadable_file() {
  const char *path = getenv("ZU_PROPERTY_FILE");
  if (path == nullptr) return false;
  FILE *err = tmpfile();
  if (err == nullptr || dup2(fileno(err), STDERR_FILENO) < 0) return false;
  bool empty = is_ap_load_type("user") == 0 && zu_property_get_int32("ro.last", 7) == 7;
  std::string said;
  char buf[512];
  rewind(err);
  for (size_t n; (n = fread(buf, 1, sizeof buf, err)) > 0;) said.append(buf, n);
  std::string expected = std::string("libzu: cannot read ZU_PROPERTY_FILE ") + path + ": ";
  bool one_line = said.rfind(expected, 0) == 0 && said.find('\n') == said.size() - 1;
  printf("standard error: %s", said.c_str());
  return empty && one_line;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "unreadable") == 0) return warned_once_of_unreadable_file() ? 0 : 1;
  bool ok = seeded_from_file();
  puts(ok ? "properties seeded from the file" : "properties not seeded as expected");
  return ok ? 0 : 1;
}
