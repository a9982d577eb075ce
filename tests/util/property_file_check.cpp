// The property store reads the file named by ZU_PROPERTY_FILE once, at first
// use, so this check is a process of its own: it writes the file, names it,
// and then reads the properties (with the argument "cut", from a file that
// ends in an overlong line). With the argument "unreadable",
// ZU_PROPERTY_FILE already names a file that cannot be read; with "full",
// the store starts empty and is filled beyond its capacity.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "support/properties.h"
#include "zu/util.h"

namespace {

// head, blanks, tail: a line of exactly length characters.
std::string padded(const std::string &head, size_t length, const std::string &tail) {
  return head + std::string(length - head.size() - tail.size(), ' ') + tail;
}

// The store's line buffer holds 1024 characters; a longer line is skipped
// whole, and the line after it is read as usual.
const std::string kFile = "# A build.prop-style file for the property store.\n"
                          "ro.build.type=user\n"
                          "  ro.spaced = a b \n"
                          "not a property\n"
                          "=no name\n"
                          "ro.empty=\n"
                          "ro.blank=   \n"
                          "#ro.commented=1\n"
                          "  # ro.indented=1\n" +
                          padded("ro.exact", 1024, "=1") + "\n" + padded("ro.over=1", 1025, "") + "\n" +
                          padded("ro.head=1", 3000, "ro.tail=1") + "\n" + "ro.last=1";

struct Expected {
  const char *name;
  const char *value;  // "" for unset
};

const Expected kExpected[] = {
    {"ro.build.type", "user"}, {"ro.spaced", "a b"},     {"not a property", ""}, {"", ""},
    {"ro.empty", ""},          {"ro.blank", ""},         {"#ro.commented", ""},  {"ro.commented", ""},
    {"# ro.indented", ""},     {"ro.indented", ""},      {"ro.exact", "1"},      {"ro.over", ""},
    {"ro.head", ""},           {"ro.tail", ""},          {"ro.last", "1"},          {"ro.cut", ""},
};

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

// The host store holds 512 properties (src/host/system_properties.cpp): a
// full store keeps the first ones and refuses new names, and still takes new
// values for the names it holds.
bool full_store_keeps_the_first() {
  constexpr int kCapacity = 512;
  unsetenv("ZU_PROPERTY_FILE");
  bool ok = true;
  for (int i = 0; i < kCapacity + 100; ++i) {
    std::string name = "zu.full." + std::to_string(i);
    int result = __system_property_set(name.c_str(), std::to_string(i).c_str());
    if (result != (i < kCapacity ? 0 : -1)) {
      fprintf(stderr, "setting %s gave %d\n", name.c_str(), result);
      ok = false;
    }
  }
  ok = __system_property_set("zu.full.0", "again") == 0 && ok;
  for (int i = 0; i < kCapacity + 100; ++i) {
    std::string name = "zu.full." + std::to_string(i);
    std::string expected = i == 0 ? "again" : i < kCapacity ? std::to_string(i) : "";
    char value[92];
    __system_property_get(name.c_str(), value);
    if (value != expected) {
      fprintf(stderr, "%s: \"%s\", expected \"%s\"\n", name.c_str(), value, expected.c_str());
      ok = false;
    }
  }
  puts(ok ? "a full store keeps its first properties" : "the full store lost or took properties");
  return ok;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc > 1 && strcmp(argv[1], "unreadable") == 0) return warned_once_of_unreadable_file() ? 0 : 1;
  if (argc > 1 && strcmp(argv[1], "full") == 0) return full_store_keeps_the_first() ? 0 : 1;
  // "cut": the file ends in a line too long to keep, without a newline.
  bool cut = argc > 1 && strcmp(argv[1], "cut") == 0;
  std::string file = cut ? kFile + "\n" + padded("ro.cut=1", 2000, "") : kFile;
  char path[] = "/tmp/zu_property_file_XXXXXX";
  int fd = mkstemp(path);
  if (fd < 0 || write(fd, file.data(), file.size()) != static_cast<ssize_t>(file.size()) || close(fd) != 0) {
    perror("property file");
    return 1;
  }
  setenv("ZU_PROPERTY_FILE", path, 1);
  bool ok = is_ap_load_type("user") == 1 && zu_property_get_int32("ro.last", 0) == 1;
  for (const Expected &e : kExpected) {
    char value[92];
    int length = __system_property_get(e.name, value);
    if (std::string(value) != e.value || length != static_cast<int>(std::string(e.value).size())) {
      fprintf(stderr, "property \"%s\": \"%s\" (%d), expected \"%s\"\n", e.name, value, length, e.value);
      ok = false;
    }
  }
  unlink(path);
  puts(ok ? "properties seeded from the file" : "properties not seeded as expected");
  return ok ? 0 : 1;
}
