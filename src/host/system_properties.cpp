// The host stand-in for the device's system-property store: a fixed table
// behind a mutex, seeded once, at first use, from the build.prop-style file
// named by ZU_PROPERTY_FILE ("key=value" lines, "#" comments). It allocates
// nothing, so it behaves the same when memory runs out.
#include <fcntl.h>
#include <pthread.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "util/system_properties.h"

namespace {

constexpr size_t kValueMax = ZU_PROPERTY_VALUE_MAX;  // a value's characters and its NUL
constexpr size_t kNameMax = 128;  // a name's characters and its NUL
constexpr size_t kCapacity = 512;

struct Property {
  char name[kNameMax];
  char value[kValueMax];
};

pthread_mutex_t store_mutex = PTHREAD_MUTEX_INITIALIZER;
pthread_once_t seeded = PTHREAD_ONCE_INIT;
Property store[kCapacity];
size_t store_size = 0;

Property *find(std::string_view name) {
  for (size_t i = 0; i < store_size; ++i) {
    if (name == store[i].name) return &store[i];
  }
  return nullptr;
}

// Stores name = value; false when either is too long or the store is full.
bool put(std::string_view name, std::string_view value) {
  if (name.empty() || name.size() >= kNameMax || value.size() >= kValueMax) return false;
  Property *property = find(name);
  if (property == nullptr) {
    if (store_size == kCapacity) return false;
    property = &store[store_size++];
    memcpy(property->name, name.data(), name.size());
    property->name[name.size()] = '\0';
  }
  memcpy(property->value, value.data(), value.size());
  property->value[value.size()] = '\0';
  return true;
}

// The pieces of a line are cut with remove_prefix/remove_suffix, which
// cannot throw: the library needs nothing of the C++ runtime.
std::string_view trim(std::string_view text) {
  constexpr std::string_view kBlanks = " \t\r";
  size_t first = text.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) first = text.size();
  text.remove_prefix(first);
  size_t last = text.find_last_not_of(kBlanks);
  text.remove_suffix(last == std::string_view::npos ? text.size() : text.size() - last - 1);
  return text;
}

void seed_line(std::string_view line) {
  line = trim(line);
  size_t equals = line.find('=');
  if (line.empty() || line.front() == '#' || equals == std::string_view::npos) return;
  std::string_view name = line;
  name.remove_suffix(line.size() - equals);
  std::string_view value = line;
  value.remove_prefix(equals + 1);
  put(trim(name), trim(value));
}

// A named file that cannot be read leaves the store empty, with one line on
// standard error (where a host's log lines go as well). Not through the log:
// the store is seeded inside the first property read, wherever that is.
void warn_unreadable(const char *path) {
  dprintf(STDERR_FILENO, "libzu: cannot read ZU_PROPERTY_FILE %s: %s\n", path,
          strerror(errno));
}

// Reads the file in chunks and feeds it line by line; a line longer than the
// line buffer is skipped whole.
void seed_from_file() {
  const char *path = getenv("ZU_PROPERTY_FILE");
  if (path == nullptr || *path == '\0') return;
  int fd = open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    warn_unreadable(path);
    return;
  }
  char line[1024];
  size_t used = 0;
  bool skipping = false;
  char chunk[4096];
  ssize_t got;
  while ((got = read(fd, chunk, sizeof chunk)) > 0) {
    for (ssize_t i = 0; i < got; ++i) {
      char c = chunk[i];
      if (c == '\n') {
        if (!skipping) seed_line({line, used});
        used = 0;
        skipping = false;
      } else if (used < sizeof line) {
        line[used++] = c;
      } else {
        skipping = true;
      }
    }
  }
  if (got < 0) {
    warn_unreadable(path);
  } else if (!skipping && used > 0) {
    seed_line({line, used});
  }
  close(fd);
}

class StoreLock {
 public:
  StoreLock() {
    pthread_once(&seeded, seed_from_file);
    pthread_mutex_lock(&store_mutex);
  }
  ~StoreLock() { pthread_mutex_unlock(&store_mutex); }
  StoreLock(const StoreLock &) = delete;
  StoreLock &operator=(const StoreLock &) = delete;
};

}  // namespace

extern "C" {

__attribute__((visibility("default"))) int __system_property_get(const char *name, char *value) {
  if (value == nullptr) return 0;
  value[0] = '\0';
  if (name == nullptr) return 0;
  StoreLock lock;
  const Property *property = find(name);
  if (property == nullptr) return 0;
  size_t length = strlen(property->value);
  memcpy(value, property->value, length + 1);
  return static_cast<int>(length);
}

__attribute__((visibility("default"))) int __system_property_set(const char *name, const char *value) {
  if (name == nullptr) return -1;
  StoreLock lock;
  return put(name, value != nullptr ? value : "") ? 0 : -1;
}

}  // extern "C"
