/*
 * zu-modem-preload.so: preloaded into a daemon by zu modem, it makes one
 * device path the daemon's modem channel. Opening the path gives a socket
 * connected to zu modem; the modem-state query on it and the daemon's writes
 * are answered by zu modem over a control connection of the library's own
 * (modem_protocol.h), which also carries reports of the daemon's reads of
 * the channel and of the lines its liblog logger gets, with their times.
 * Reads, select, poll and everything else act on the socket itself. Every
 * other path and descriptor goes straight to the C library: the library is
 * built without sanitizers and allocates nothing, so that valgrind and the
 * sanitizers see the daemon as it is.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <android/log.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <time.h>
#include <unistd.h>

#include "modem_protocol.h"

#define EXPORT __attribute__((visibility("default")))

typedef int (*open_fn)(const char *, int, ...);
typedef int (*openat_fn)(int, const char *, int, ...);
typedef int (*open2_fn)(const char *, int);
typedef int (*ioctl_fn)(int, unsigned long, ...);
typedef ssize_t (*write_fn)(int, const void *, size_t);
typedef int (*close_fn)(int);
typedef ssize_t (*read_fn)(int, void *, size_t);
typedef ssize_t (*read_chk_fn)(int, void *, size_t, size_t);
typedef void (*set_logger_fn)(__android_logger_function);

static struct {
  open_fn open, open64;
  openat_fn openat, openat64;
  open2_fn open_2, open64_2;
  ioctl_fn ioctl, ioctl_time64;
  write_fn write;
  close_fn close;
  read_fn read;
  read_chk_fn read_chk;
  set_logger_fn set_logger;
} real;

/* The logger that liblog calls after the library has reported a line: the
 * one the daemon set, else liblog's own (standard error on a host). */
static __android_logger_function next_logger;

/* Set once, before main: the path and zu modem's address, or an empty path
 * in every process but the daemon that zu modem started. */
static char device[PATH_MAX];
static struct sockaddr_un control_address;
static socklen_t control_address_size;
/* The control connection, or -1 before the first question; the file it is,
 * to tell it from another that the daemon got under the same number. */
static int control_fd = -1;
static dev_t control_dev;
static ino_t control_ino;
/* The channel descriptor last opened and not closed, or -1. */
static int channel_fd = -1;
/* One question at a time on the control connection. */
static pthread_mutex_t control_lock = PTHREAD_MUTEX_INITIALIZER;

static int env_number(const char *name) {
  const char *text = getenv(name);
  if (text == NULL || *text == '\0') return -1;
  char *end;
  long value = strtol(text, &end, 10);
  return *end == '\0' && value >= 0 && value <= INT_MAX ? (int)value : -1;
}

static void install_logger(void);

__attribute__((constructor)) static void set_up(void) {
  real.open = (open_fn)dlsym(RTLD_NEXT, "open");
  real.open64 = (open_fn)dlsym(RTLD_NEXT, "open64");
  real.openat = (openat_fn)dlsym(RTLD_NEXT, "openat");
  real.openat64 = (openat_fn)dlsym(RTLD_NEXT, "openat64");
  real.open_2 = (open2_fn)dlsym(RTLD_NEXT, "__open_2");
  real.open64_2 = (open2_fn)dlsym(RTLD_NEXT, "__open64_2");
  real.ioctl = (ioctl_fn)dlsym(RTLD_NEXT, "ioctl");
  real.ioctl_time64 = (ioctl_fn)dlsym(RTLD_NEXT, "__ioctl_time64");
  real.write = (write_fn)dlsym(RTLD_NEXT, "write");
  real.close = (close_fn)dlsym(RTLD_NEXT, "close");
  real.read = (read_fn)dlsym(RTLD_NEXT, "read");
  real.read_chk = (read_chk_fn)dlsym(RTLD_NEXT, "__read_chk");
  /* Present when the daemon links liblog. */
  real.set_logger = (set_logger_fn)dlsym(RTLD_NEXT, "__android_log_set_logger");

  const char *path = getenv(ZU_MODEM_ENV_DEVICE);
  const char *name = getenv(ZU_MODEM_ENV_SOCKET);
  if (path == NULL || strlen(path) >= sizeof device || name == NULL || *name == '\0') return;
  /* An abstract name: a NUL, then the name, not ended. */
  size_t name_size = strlen(name);
  if (name_size + 1 > sizeof control_address.sun_path) return;
  if (env_number(ZU_MODEM_ENV_PID) != (int)getpid()) return;
  strcpy(device, path);
  control_address.sun_family = AF_UNIX;
  memcpy(control_address.sun_path + 1, name, name_size);
  control_address_size = (socklen_t)(offsetof(struct sockaddr_un, sun_path) + 1 + name_size);
  install_logger();
}

static int is_channel(int fd) { return fd >= 0 && fd == __atomic_load_n(&channel_fd, __ATOMIC_ACQUIRE); }

static int is_device(int dirfd, const char *path) {
  return device[0] != '\0' && path != NULL && (dirfd == AT_FDCWD || path[0] == '/') && strcmp(path, device) == 0;
}

/* Whether control_fd is still the connection made by connect_control: the
 * daemon may have closed it, and its number may name a file of its own. */
static int control_is_ours(void) {
  struct stat now;
  return control_fd >= 0 && fstat(control_fd, &now) == 0 && now.st_dev == control_dev && now.st_ino == control_ino;
}

/* Makes sure control_fd is a connection to zu modem: the one made before
 * while it is still ours, else a new one. A descriptor that is no longer
 * ours is the daemon's: its number is forgotten, not closed. 0, or -1 when
 * zu modem cannot be reached. Called with control_lock held. */
static int connect_control(void) {
  if (control_is_ours()) return 0;
  control_fd = -1;
  /* Close-on-exec: the daemon's children do not inherit it. */
  int fd = socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  struct stat made;
  if (connect(fd, (const struct sockaddr *)&control_address, control_address_size) != 0 || fstat(fd, &made) != 0) {
    real.close(fd);
    return -1;
  }
  control_fd = fd;
  control_dev = made.st_dev;
  control_ino = made.st_ino;
  return 0;
}

/* The head of a packet of request, stamped now. */
static void stamp(struct zu_modem_head *head, char request, int32_t value) {
  struct timespec now;
  clock_gettime(CLOCK_REALTIME, &now);
  memset(head, 0, sizeof *head);
  head->request = (uint8_t)request;
  head->tid = (int32_t)syscall(SYS_gettid);
  head->seconds = (int64_t)now.tv_sec;
  head->nanoseconds = (int32_t)now.tv_nsec;
  head->value = value;
}

/* Sends a packet: head, then size bytes of body. 0, or -1 when zu modem is
 * gone. Called with control_lock held. */
static int send_packet(const struct zu_modem_head *head, const void *body, size_t size) {
  if (connect_control() < 0) return -1;
  struct iovec parts[2] = {{(void *)head, sizeof *head}, {(void *)body, size}};
  struct msghdr message;
  memset(&message, 0, sizeof message);
  message.msg_iov = parts;
  message.msg_iovlen = size > 0 ? 2 : 1;
  return sendmsg(control_fd, &message, MSG_NOSIGNAL) < 0 ? -1 : 0;
}

/* Sends a report, which gets no answer; errno is left as it was. */
static void report(char request, int32_t value, const void *body, size_t size) {
  int saved = errno;
  struct zu_modem_head head;
  stamp(&head, request, value);
  pthread_mutex_lock(&control_lock);
  send_packet(&head, body, size);
  pthread_mutex_unlock(&control_lock);
  errno = saved;
}

/* Sends request with size bytes of body and receives the answer; *fd, when
 * not NULL, receives the descriptor that comes with it (-1 for none). 0, or
 * -1 when zu modem is gone. Called with control_lock held. */
static int ask(char request, const void *body, size_t size, int32_t *answer, int *fd, int cloexec) {
  struct zu_modem_head head;
  stamp(&head, request, 0);
  if (send_packet(&head, body, size) < 0) return -1;
  union {
    struct cmsghdr header;
    char space[CMSG_SPACE(sizeof(int))];
  } control;
  memset(&control, 0, sizeof control);
  struct iovec iov = {answer, sizeof *answer};
  struct msghdr message;
  memset(&message, 0, sizeof message);
  message.msg_iov = &iov;
  message.msg_iovlen = 1;
  message.msg_control = control.space;
  message.msg_controllen = sizeof control.space;
  ssize_t n;
  do {
    n = recvmsg(control_fd, &message, cloexec ? MSG_CMSG_CLOEXEC : 0);
  } while (n < 0 && errno == EINTR);
  if (n != (ssize_t)sizeof *answer) return -1;
  if (fd != NULL) {
    struct cmsghdr *header = CMSG_FIRSTHDR(&message);
    *fd = -1;
    if (header != NULL && header->cmsg_level == SOL_SOCKET && header->cmsg_type == SCM_RIGHTS)
      memcpy(fd, CMSG_DATA(header), sizeof *fd);
  }
  return 0;
}

/* Opens the channel as open(2) opens the device. */
static int open_channel(int flags) {
  int saved = errno;
  int32_t answer = 0;
  int fd = -1;
  pthread_mutex_lock(&control_lock);
  int asked = ask(ZU_MODEM_REQUEST_OPEN, NULL, 0, &answer, &fd, (flags & O_CLOEXEC) != 0);
  pthread_mutex_unlock(&control_lock);
  if (asked < 0 || answer != 0 || fd < 0) {
    errno = asked < 0 || answer == 0 ? ENXIO : answer;
    return -1;
  }
  if (flags & O_NONBLOCK) fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  __atomic_store_n(&channel_fd, fd, __ATOMIC_RELEASE);
  errno = saved;
  return fd;
}

/* The variadic argument of the function that uses the macro, after its
 * last named parameter: MODE_AFTER(flags) the mode of open and openat
 * (there only when flags create a file), POINTER_AFTER(request) the
 * argument of ioctl. */
#define MODE_AFTER(flags)                                                  \
  __extension__({                                                          \
    mode_t mode_ = 0;                                                      \
    if ((flags) & (O_CREAT | O_TMPFILE)) {                                 \
      va_list args_;                                                       \
      va_start(args_, flags);                                              \
      mode_ = (mode_t)va_arg(args_, int);                                  \
      va_end(args_);                                                       \
    }                                                                      \
    mode_;                                                                 \
  })
#define POINTER_AFTER(last)                                                \
  __extension__({                                                          \
    va_list args_;                                                         \
    va_start(args_, last);                                                 \
    void *pointer_ = va_arg(args_, void *);                                \
    va_end(args_);                                                         \
    pointer_;                                                              \
  })

EXPORT int open(const char *path, int flags, ...) {
  mode_t mode = MODE_AFTER(flags);
  return is_device(AT_FDCWD, path) ? open_channel(flags) : real.open(path, flags, mode);
}

EXPORT int open64(const char *path, int flags, ...) {
  mode_t mode = MODE_AFTER(flags);
  return is_device(AT_FDCWD, path) ? open_channel(flags) : real.open64(path, flags, mode);
}

EXPORT int openat(int dirfd, const char *path, int flags, ...) {
  mode_t mode = MODE_AFTER(flags);
  return is_device(dirfd, path) ? open_channel(flags) : real.openat(dirfd, path, flags, mode);
}

EXPORT int openat64(int dirfd, const char *path, int flags, ...) {
  mode_t mode = MODE_AFTER(flags);
  return is_device(dirfd, path) ? open_channel(flags) : real.openat64(dirfd, path, flags, mode);
}

/* The checked forms that _FORTIFY_SOURCE calls for flags not known at
 * compile time. */
EXPORT int __open_2(const char *path, int flags) {
  return is_device(AT_FDCWD, path) ? open_channel(flags) : real.open_2(path, flags);
}

EXPORT int __open64_2(const char *path, int flags) {
  return is_device(AT_FDCWD, path) ? open_channel(flags) : real.open64_2(path, flags);
}

/* The modem-state query on the channel: the state zu modem gives. */
static int query_state(void *arg) {
  int32_t state = 0;
  pthread_mutex_lock(&control_lock);
  int asked = ask(ZU_MODEM_REQUEST_QUERY, NULL, 0, &state, NULL, 0);
  pthread_mutex_unlock(&control_lock);
  if (asked < 0) {
    errno = EIO;
    return -1;
  }
  memcpy(arg, &state, sizeof state);
  return 0;
}

static int channel_ioctl(ioctl_fn next, int fd, unsigned long request, void *arg) {
  if (is_channel(fd) && request == ZU_MODEM_QUERY_STATE) return query_state(arg);
  return next(fd, request, arg);
}

EXPORT int ioctl(int fd, unsigned long request, ...) {
  return channel_ioctl(real.ioctl, fd, request, POINTER_AFTER(request));
}

/* The name that ioctl has for callers built with a 64-bit time_t on a
 * 32-bit system. */
EXPORT int __ioctl_time64(int fd, unsigned long request, ...) {
  return channel_ioctl(real.ioctl_time64, fd, request, POINTER_AFTER(request));
}

/* A write on the channel: zu modem may make it fail as the device would;
 * else it goes to the socket, without SIGPIPE once zu modem has gone (a
 * device fails the write instead). */
EXPORT ssize_t write(int fd, const void *buf, size_t count) {
  if (!is_channel(fd)) return real.write(fd, buf, count);
  size_t shown = count < ZU_MODEM_WRITE_SHOWN ? count : ZU_MODEM_WRITE_SHOWN;
  int32_t refusal = 0;
  pthread_mutex_lock(&control_lock);
  int asked = ask(ZU_MODEM_REQUEST_WRITE, buf, shown, &refusal, NULL, 0);
  pthread_mutex_unlock(&control_lock);
  if (asked == 0 && refusal != 0) {
    errno = refusal;
    return -1;
  }
  /* A packet of no bytes would read as the end of the channel. */
  if (count == 0) return 0;
  return send(fd, buf, count, MSG_NOSIGNAL);
}

/* A read of the channel is reported with what it got, so that the session
 * shows a line when the daemon took it rather than when it was sent. */
static void report_read(int fd, const void *buf, ssize_t n) {
  if (n > 0) report(ZU_MODEM_REPORT_READ, fd, buf, (size_t)n < ZU_MODEM_WRITE_SHOWN ? (size_t)n : ZU_MODEM_WRITE_SHOWN);
}

EXPORT ssize_t read(int fd, void *buf, size_t count) {
  ssize_t n = real.read(fd, buf, count);
  if (is_channel(fd)) report_read(fd, buf, n);
  return n;
}

/* The checked form that _FORTIFY_SOURCE calls. */
EXPORT ssize_t __read_chk(int fd, void *buf, size_t count, size_t size) {
  ssize_t n = real.read_chk(fd, buf, count, size);
  if (is_channel(fd)) report_read(fd, buf, n);
  return n;
}

/* The daemon's logger: each line goes to zu modem with its tag and
 * priority, then to the logger the daemon chose. */
static void report_log(const struct __android_logger_data *data, const char *message) {
  char body[ZU_MODEM_LOG_SHOWN];
  const char *tag = data->tag != NULL ? data->tag : "";
  size_t tag_size = strnlen(tag, sizeof body / 2);
  memcpy(body, tag, tag_size);
  body[tag_size] = '\0';
  size_t message_size = strnlen(message, sizeof body - tag_size - 1);
  memcpy(body + tag_size + 1, message, message_size);
  report(ZU_MODEM_REPORT_LOG, data->priority, body, tag_size + 1 + message_size);
  if (next_logger != NULL) next_logger(data, message);
}

static void install_logger(void) {
  if (real.set_logger == NULL) return;
  next_logger = (__android_logger_function)dlsym(RTLD_NEXT, "__android_log_stderr_logger");
  real.set_logger(report_log);
}

/* A logger the daemon sets is called after the report: the library's own
 * stays liblog's. */
EXPORT void __android_log_set_logger(__android_logger_function logger) {
  if (device[0] == '\0') {
    if (real.set_logger != NULL) real.set_logger(logger);
    return;
  }
  next_logger = logger;
}

EXPORT int close(int fd) {
  int expected = fd;
  if (fd >= 0) __atomic_compare_exchange_n(&channel_fd, &expected, -1, 0, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE);
  return real.close(fd);
}
