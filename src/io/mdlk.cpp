// The modem channel: open and wait for the modem, one read, and a write that
// retries with back-off and restarts the daemon when the device keeps failing.
#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "io/close_on_failure.h"
#include "io/modem_state.h"
#include "log/line_texts.h"
#include "log/own_log.h"
#include "util/build_type.h"
#include "util/refused.h"
#include "zu/io.h"
#include "zu/util.h"

namespace {

constexpr const char *kSubtag = zu::log::kSubtagModem;

// The query's number is the _IOR form that its header gives for it.
static_assert(ZU_MODEM_QUERY_STATE == _IOR('C', 1, int32_t));

// The back-off counts the failures in a row itself: it doubles from 100000
// at each, so the first four find it at 100000 to 800000 and wait, and the
// fifth finds it at 1600000, the first value above the limit. No separate
// counter can then disagree with the waits.
constexpr unsigned kFirstBackoffUs = 100000;
constexpr unsigned kMaxBackoffUs = 999999;

bool set_nonblocking(int fd) {
  int flags = fcntl(fd, F_GETFL);
  return fcntl(fd, F_SETFL, flags | O_NONBLOCK) >= 0;
}

// After a failed write: waits and doubles the back-off, or, at the fifth
// failure in a row, ends the process so that the daemon is restarted.
void back_off(unsigned *backoff_us) {
  if (*backoff_us > kMaxBackoffUs) {
    ZU_OWN_LOG(0, ZU_LOG_ERROR, kSubtag, 1, ZU_TEXT_MODEM_WRITE_RESTART);
    exit(2);
  }
  ZU_OWN_LOG(1, ZU_LOG_INFO, kSubtag, 1, "%s sleep %u(us) and retry", "zu_mdlk_write", *backoff_us);
  usleep(*backoff_us);
  *backoff_us *= 2;
}

}  // namespace

extern "C" {

ZU_API int zu_mdlk_open(const char *path) {
  int fd = path == nullptr ? zu::refused(-1) : open(path, O_RDWR | O_CLOEXEC);
  if (fd < 0) {
    ZU_OWN_LOG(0, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) %s: Can't open [%s], fd:%d", __func__, zu::shown(path), fd);
    return -1;
  }
  if (!set_nonblocking(fd)) {
    ZU_OWN_LOG(0, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) %s: Can't set fd nonblock:%s", __func__, strerror(errno));
    zu::io::close_on_failure(fd);
    return -1;
  }
  int state = 0;
  for (;;) {
    bool failed = ioctl(fd, ZU_MODEM_QUERY_STATE, &state) < 0;
    if (failed || state < 0) {
      // A negative state is the device's own failure report; it sets no
      // errno, so the line and the caller get EIO rather than a stale one.
      if (!failed) errno = EIO;
      ZU_OWN_LOG(0, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) %s: query md status error:%s", __func__, strerror(errno));
      zu::io::close_on_failure(fd);
      return -1;
    }
    if (state == ZU_MODEM_STATE_READY) break;
    sleep(1);
  }
  ZU_OWN_LOG(0, ZU_LOG_INFO, kSubtag, 1, "%s: status:MD ready", __func__);
  return fd;
}

ZU_API int zu_mdlk_read(int fd, char *buf, int len) {
  // A negative length would reach read() as a size near SIZE_MAX.
  if (buf == nullptr || len < 0) return zu::refused(-1);
  ZU_OWN_LOG(2, ZU_LOG_INFO, kSubtag, 1, "%s start", __func__);
  int n = static_cast<int>(read(fd, buf, static_cast<size_t>(len)));
  ZU_OWN_LOG(2, ZU_LOG_INFO, kSubtag, 1, "%s end ret:%d", __func__, n);
  return n;
}

ZU_API int zu_mdlk_write(int fd, const char *buf, int len) {
  // Without bytes every write would fail and the back-off end the process; a
  // negative count would reach write() as a size near SIZE_MAX.
  if (buf == nullptr || len < 0) {
    zu::refuse();
    ZU_OWN_LOG(0, ZU_LOG_ERROR, kSubtag, 1, "(ERROR) %s: invalid buf[%p], len:%d", __func__,
               static_cast<const void *>(buf), len);
    return -1;
  }
  const char *pos = buf;
  int remaining = len;
  unsigned backoff_us = kFirstBackoffUs;
  do {
    ZU_OWN_LOG(2, ZU_LOG_INFO, kSubtag, 1, "%s start", __func__);
    int n = static_cast<int>(write(fd, pos, static_cast<size_t>(remaining)));
    // The precision keeps the line inside the caller's bytes even when they
    // carry no NUL. The build type is read only for a line that prints.
    if (zu::log::slot_prints(1) && !zu::is_release_build()) {
      ZU_OWN_LOG(1, ZU_LOG_INFO, kSubtag, 1, ZU_FORMAT_MODEM_WRITE, ZU_TEXT_MODEM_WRITE_NAME, n, remaining, pos,
                 remaining);
    }
    if (n >= 0) {
      remaining -= n;
      pos += n;
      backoff_us = kFirstBackoffUs;
    } else {
      back_off(&backoff_us);
    }
  } while (remaining > 0);
  return remaining;
}

}  // extern "C"
