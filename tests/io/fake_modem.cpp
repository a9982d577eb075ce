/*
 * Replaces six C library functions with versions that serve a scripted device while a FakeModem is
 * alive. The constructor publishes the object in one shared pointer and the destructor clears it,
 * so one modem is meant to live at a time. Opening kPath stores a descriptor in the modem; ioctl,
 * read and write then recognise the device by that number, while the sleeps need just a live
 * modem. Other calls go on to the next definition of the same function.
 */
#include "fake_modem.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace zu::test {
namespace {

std::atomic<FakeModem *> active{nullptr};

template <typename Fn>
Fn real(const char *name) {
  // RTLD_NEXT starts the search after this object. A default lookup could find the replacement
  // below, which would then call itself without end.
  return reinterpret_cast<Fn>(dlsym(RTLD_NEXT, name));
}

FakeModem *device_of(int fd) {
  FakeModem *modem = active.load();
  // Before the device is opened fd is -1, so a call on descriptor -1 still reaches the real
  // function. close is not replaced: the number stays here afterwards, and tests use it to check
  // that the device was closed.
  return modem != nullptr && modem->fd >= 0 && fd == modem->fd ? modem : nullptr;
}

}  // namespace

FakeModem::FakeModem() { active.store(this); }
FakeModem::~FakeModem() { active.store(nullptr); }

}  // namespace zu::test

using zu::test::FakeModem;

extern "C" {

int open(const char *path, int flags, ...) {
  static auto real_open = zu::test::real<int (*)(const char *, int, ...)>("open");
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = static_cast<mode_t>(va_arg(args, int));
    va_end(args);
  }
  FakeModem *modem = zu::test::active.load();
  if (modem == nullptr || strcmp(path, FakeModem::kPath) != 0) return real_open(path, flags, mode);
  modem->open_flags = flags;
  // A real descriptor, so that fcntl and close work on it; an O_PATH one
  // refuses F_SETFL with EBADF.
  int device_flags = modem->refuses_nonblocking ? O_PATH | O_CLOEXEC : flags;
  modem->fd = real_open("/dev/null", device_flags, mode);
  return modem->fd;
}

int ioctl(int fd, unsigned long request, ...) __THROW {
  static auto real_ioctl = zu::test::real<int (*)(int, unsigned long, ...)>("ioctl");
  va_list args;
  va_start(args, request);
  void *arg = va_arg(args, void *);
  va_end(args);
  FakeModem *modem = zu::test::device_of(fd);
  if (modem == nullptr) return real_ioctl(fd, request, arg);
  int *state = static_cast<int *>(arg);
  modem->requests.push_back(request);
  // Recorded before the answer overwrites it and before the script is checked, so failed queries
  // are listed too.
  modem->state_before_query.push_back(*state);
  // An empty script and a negative result both fail with EIO; a negative entry is also used up, so
  // the next query gets the one after it.
  if (modem->queries.empty() || modem->queries.front().result < 0) {
    if (!modem->queries.empty()) modem->queries.pop_front();
    errno = EIO;
    return -1;
  }
  *state = modem->queries.front().state;
  modem->queries.pop_front();
  return 0;
}

ssize_t read(int fd, void *buf, size_t count) {
  static auto real_read = zu::test::real<ssize_t (*)(int, void *, size_t)>("read");
  FakeModem *modem = zu::test::device_of(fd);
  if (modem == nullptr) return real_read(fd, buf, count);
  if (modem->input.empty()) {
    errno = EAGAIN;
    return -1;
  }
  size_t n = std::min(count, modem->input.size());
  memcpy(buf, modem->input.data(), n);
  modem->input.erase(0, n);
  return static_cast<ssize_t>(n);
}

ssize_t write(int fd, const void *buf, size_t count) {
  static auto real_write = zu::test::real<ssize_t (*)(int, const void *, size_t)>("write");
  FakeModem *modem = zu::test::device_of(fd);
  if (modem == nullptr) return real_write(fd, buf, count);
  const char *bytes = static_cast<const char *>(buf);
  modem->offered.emplace_back(bytes, count);
  int result = FakeModem::kTakeAll;
  if (!modem->write_results.empty()) {
    result = modem->write_results.front();
    modem->write_results.pop_front();
  }
  if (result == -1) {
    errno = EIO;
    return -1;
  }
  // With 10 bytes offered, a scripted 3 takes 3 and leaves the caller 7 to write again; a scripted
  // 0 takes nothing and returns 0, which is not a failure.
  size_t n = result == FakeModem::kTakeAll ? count : std::min(count, static_cast<size_t>(result));
  modem->taken.append(bytes, n);
  return static_cast<ssize_t>(n);
}

unsigned sleep(unsigned seconds) {
  static auto real_sleep = zu::test::real<unsigned (*)(unsigned)>("sleep");
  FakeModem *modem = zu::test::active.load();
  if (modem == nullptr) return real_sleep(seconds);
  modem->sleeps.push_back(seconds);
  return 0;
}

int usleep(useconds_t microseconds) {
  static auto real_usleep = zu::test::real<int (*)(useconds_t)>("usleep");
  FakeModem *modem = zu::test::active.load();
  if (modem == nullptr) return real_usleep(microseconds);
  modem->usleeps.push_back(microseconds);
  return 0;
}

}  // extern "C"
