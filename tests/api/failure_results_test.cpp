// Every documented failure of every family, each with its result and the
// errno it leaves (where the header names one). Timers have their own
// failure tests in tests/timer/timer_test.cpp.
#include <cutils/sockets.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <functional>
#include <string>

#include "expect_result.h"
#include "io/socket_helpers.h"
#include "library_strdup.h"
#include "support/interpose/allocations.h"
#include "support/log_capture.h"
#include "zu/container.h"
#include "zu/io.h"
#include "zu/log.h"
#include "zu/msg.h"
#include "zu/thread.h"
#include "zu/util.h"

namespace {

using zu::test::gives;
using zu::test::gives_null;
using zu::test::kAnyErrno;
using zu::test::UniqueFd;

// A descriptor number that is not open.
int closed_descriptor() {
  // The number was valid a moment before, so the failure can come only from its being closed. Use
  // it at once: the next descriptor opened in this process may get the same number.
  int fd = dup(STDERR_FILENO);
  close(fd);
  return fd;
}

// One end of a connected pair, the other end closed: the peer has gone.
UniqueFd abandoned_socket() {
  // release() takes our end out of the pair, so leaving this scope closes only the peer's end, and
  // the returned UniqueFd owns ours.
  zu::test::SocketPair pair;
  return UniqueFd(pair.ours.release());
}

// Neither connected nor listening: the rows below expect a send on it to fail with ENOTCONN and a
// receive with EINVAL.
UniqueFd unconnected_socket() { return UniqueFd(socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0)); }

// The process id keeps test programs that run at the same time from meeting on one name. Within a
// process, the same word gives the same name again.
std::string socket_name(const char *what) { return "zu_api_test_" + std::to_string(getpid()) + "_" + what; }

// The server socket from init whose variable holds value (unset for NULL).
int server_from_init(const char *value) {
  std::string name = socket_name("init");
  // Init hands a service its socket as a descriptor number in the variable ANDROID_SOCKET_ plus
  // the name, so the text set here stands in for that number.
  std::string variable = "ANDROID_SOCKET_" + name;
  if (value != nullptr) setenv(variable.c_str(), value, 1);
  int fd = zu_sock_server_create(name.c_str(), 1, 4);
  // unsetenv may change errno, so the value the call left is kept across it for the caller's
  // check. The variable has to go, because every use of this helper shares the name "init" and a
  // leftover value would reach the row that wants none.
  int error = errno;
  unsetenv(variable.c_str());
  errno = error;
  return fd;
}

// A receive of fd in message mode: its result and *rxlen, then errno.
std::string receive_gives(int fd, timeval *timeout, int rxbuf_len, int want, int want_rxlen, int want_errno) {
  // rxbuf_len is passed on unchecked, so a row must not give more than these 16 bytes.
  char rxbuf[16];
  // No row's call stores 77. A row that wants 77 therefore shows that the call was refused before
  // it touched *rxlen, while one that wants 0 or -1 shows that the call wrote it.
  int rxlen = 77;
  int result = zu_sock_recv(fd, "zud_test", rxbuf, rxbuf_len, &rxlen, timeout, ZU_SOCK_RECV_MESSAGE);
  // This check comes first because gives reads errno on entry. The length check after it leaves
  // errno out, since building the first text may have changed it.
  std::string why = gives(result, want, want_errno);
  return why + gives(rxlen, want_rxlen);
}

// The timed waits take an absolute CLOCK_REALTIME time, not a duration. The nanoseconds must stay
// below one second, so the excess is carried: 20 ms after 5 s and 990000000 ns is 1010000000 ns,
// which becomes 6 s and 10000000 ns. Where long has 32 bits, ms may be at most 1147 or the sum can
// overflow.
timespec realtime_after_ms(long ms) {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  t.tv_nsec += ms * 1000000;
  t.tv_sec += t.tv_nsec / 1000000000;
  t.tv_nsec %= 1000000000;
  return t;
}

// fn() with every allocation of this thread failing. Its log lines go
// nowhere: recording them would need memory too.
template <typename Fn>
auto without_memory(Fn fn) {
  // The print slots are saved before logging is disabled and copied back afterwards, so a
  // LogCapture that was active in the caller goes on recording.
  zu_print_fn slots[4];
  memcpy(slots, zu_print_lv, sizeof slots);
  zu_log_disable();
  // The inner lambda limits the failing allocations to fn itself; they work again before the slots
  // are restored. memcpy does not touch errno, so the caller can still check what fn left there.
  auto result = [&] {
    // Counting from 1, the first allocation and all later ones fail. Keep test code that allocates
    // out of fn, or it fails along with the library call.
    zu::test::FailingAllocations none(1, zu::test::FailMode::kFromNthOn);
    return fn();
  }();
  memcpy(zu_print_lv, slots, sizeof slots);
  return result;
}

// A build of a record of type, whose p2 (of the CMD_EMGET shape) holds text,
// into buf: refused with EINVAL, and buf's first character still first.
std::string build_gives(uint32_t type, const char *text, char *buf, char first) {
  zu_msg *m = zu_msg_create(type);
  // The record gets a pointer into copy, not a text of its own, so copy has to live until the
  // build is done.
  std::string copy = text != nullptr ? text : "";
  if (text != nullptr) m->body.cmd_emget.p2 = copy.data();
  // Checked before zu_msg_free, which could change errno. The size 16 is that of the buffers the
  // rows pass.
  std::string why = gives(zu_msg_build(m, buf, 16), 0, EINVAL);
  zu_msg_free(&m);
  // With a NULL buffer there is no character to look at. Otherwise even a lone terminator written
  // by a refused build would replace the 'x' and show up here.
  return buf != nullptr ? why + gives(buf[0], first) : why;
}

struct Row {
  const char *failure;
  std::function<std::string()> run;  // "" when result and errno are right
};

// Each row sets up what it needs and returns the joined texts of its checks, so one row can report
// several differences at once. A check of errno has to directly follow the call it judges; further
// checks in the row leave errno out.
const Row kRows[] = {
    // message record and codec
    {"zu_msg_create: no memory", [] { return gives_null(without_memory([] { return zu_msg_create(65); }), ENOMEM); }},
    {"zu_msg_parse: NULL line", [] { return gives_null(zu_msg_parse(nullptr), EINVAL); }},
    {"zu_msg_parse: no memory", [] { return gives_null(without_memory([] { return zu_msg_parse("zuattach:1"); }), ENOMEM); }},
    {"zu_msg_parse: no known keyword", [] { return gives_null(zu_msg_parse("nonsense:1,2"), EBADMSG); }},
    {"zu_msg_parse: keyword without its mark", [] { return gives_null(zu_msg_parse("+zudpd:1"), EBADMSG); }},
    {"zu_msg_parse: empty line", [] { return gives_null(zu_msg_parse(""), EBADMSG); }},
    {"zu_msg_build: NULL record", [] { char buf[16] = "x"; return gives(zu_msg_build(nullptr, buf, sizeof buf), 0, EINVAL) + gives(buf[0], 'x'); }},
    {"zu_msg_build: NULL buffer", [] { return build_gives(65, nullptr, nullptr, 0); }},
    {"zu_msg_build: no wire type", [] { char buf[16] = "x"; return build_gives(122, nullptr, buf, 'x'); }},
    {"zu_msg_build: internal type", [] { char buf[16] = "x"; return build_gives(INTERNAL_UNLOCK, nullptr, buf, 'x'); }},
    {"zu_msg_build: CMD_IMSCFG", [] { char buf[16] = "x"; return build_gives(CMD_IMSCFG, nullptr, buf, 'x'); }},
    {"zu_msg_build: a text the line cannot carry", [] { char buf[16] = "x"; return build_gives(CMD_EMGET, "a\"b", buf, 'x'); }},
    {"zu_msg_sensitive_print: NULL record", [] { return gives(zu_msg_sensitive_print(nullptr, "zuattach:1"), 0, EINVAL); }},
    {"zu_msg_sensitive_print: NULL line", [] {
       zu_msg *m = zu_msg_create(65);
       // The record is valid, so the NULL line alone causes the refusal. The text is made before
       // the free, while errno is still that of the call.
       std::string why = gives(zu_msg_sensitive_print(m, nullptr), 0, EINVAL);
       zu_msg_free(&m);
       return why;
     }},
    {"zu_msg_int_nextepdg_create: no APN", [] { return gives_null(zu_msg_int_nextepdg_create(1, nullptr, 3, 4, 5, 6), EINVAL); }},
    {"zu_msg_int_unlock_create: no APN", [] { return gives_null(zu_msg_int_unlock_create(1, nullptr, 3), EINVAL); }},

    // modem channel
    {"zu_mdlk_open: path that cannot be opened", [] { return gives(zu_mdlk_open("/nonexistent/zu-modem"), -1, ENOENT); }},
    {"zu_mdlk_read: descriptor not open", [] { char b[4]; return gives(zu_mdlk_read(closed_descriptor(), b, 4), -1, EBADF); }},
    {"zu_mdlk_read: negative length", [] {
       // A connected pair makes the descriptor good, which leaves the length as the only reason to
       // fail.
       zu::test::SocketPair pair;
       char b[4];
       return gives(zu_mdlk_read(pair.ours.get(), b, -1), -1, EINVAL);
     }},
    {"zu_mdlk_write: negative length", [] {
       zu::test::SocketPair pair;
       return gives(zu_mdlk_write(pair.ours.get(), "abc", -3), -1, EINVAL);
     }},
    {"zu_mdlk_read: nothing pending", [] {
       int fds[2];
       pipe2(fds, O_NONBLOCK | O_CLOEXEC);
       // The write end must stay open during the read: an empty pipe with a writer gives EAGAIN,
       // but one without a writer reads as end of file, with result 0.
       UniqueFd in(fds[0]), out(fds[1]);
       char b[4];
       return gives(zu_mdlk_read(in.get(), b, 4), -1, EAGAIN);
     }},

    // socket endpoints
    {"zu_sock_server_create: no init variable", [] { return gives(server_from_init(nullptr), -1, ENOENT); }},
    {"zu_sock_server_create: init value without digits", [] { return gives(server_from_init("abc"), -1, EINVAL); }},
    {"zu_sock_server_create: init value beyond int", [] { return gives(server_from_init("4294967298"), -1, ERANGE); }},
    {"zu_sock_server_create: negative init value", [] { return gives(server_from_init("-3"), -1, EBADF); }},
    {"zu_sock_server_create: name already bound", [] {
       std::string name = socket_name("taken");
       // first keeps the name bound while the second call tries it, and closes its socket when the
       // row ends.
       UniqueFd first(zu_sock_server_create(name.c_str(), 0, 4));
       return gives(zu_sock_server_create(name.c_str(), 0, 4), -1, EADDRINUSE);
     }},
    {"zu_sock_server_create: name too long", [] { return gives(zu_sock_server_create(std::string(200, 'n').c_str(), 0, 4), -1, ENAMETOOLONG); }},
    {"zu_sock_client_connect: nobody listens", [] { return gives(zu_sock_client_connect(socket_name("nobody").c_str(), 0), -1, ECONNREFUSED); }},
    {"zu_sock_client_connect: unknown namespace", [] { return gives(zu_sock_client_connect(socket_name("ns").c_str(), 7), -1, EINVAL); }},
    {"zu_sock_client_connect: name too long", [] { return gives(zu_sock_client_connect(std::string(200, 'n').c_str(), 1), -1, ENAMETOOLONG); }},

    // socket send and receive
    {"zu_sock_send: negative descriptor", [] { return gives(zu_sock_send(-1, "zud_test", "x", 0), -1, EBADF); }},
    {"zu_sock_send: socket not connected", [] { return gives(zu_sock_send(unconnected_socket().get(), "zud_test", "x", 0), -1, ENOTCONN); }},
    {"zu_sock_recv: negative descriptor", [] { return receive_gives(-1, nullptr, 16, -1, 77, EBADF); }},
    {"zu_sock_recv: buffer below 2 bytes", [] { return receive_gives(abandoned_socket().get(), nullptr, 1, -1, 77, EINVAL); }},
    {"zu_sock_recv: wait on a descriptor not open", [] { timeval t = {1, 0}; return receive_gives(closed_descriptor(), &t, 16, -1, 0, EBADF); }},
    {"zu_sock_recv: negative time-out", [] { timeval t = {-1, 0}; return receive_gives(abandoned_socket().get(), &t, 16, -1, 0, EINVAL); }},
    {"zu_sock_recv: receive fails", [] { return receive_gives(unconnected_socket().get(), nullptr, 16, -1, -1, EINVAL); }},
    {"zu_sock_recv: peer closed", [] { return receive_gives(abandoned_socket().get(), nullptr, 16, -1, 0, kAnyErrno); }},
    {"zu_sock_recv: wait runs out", [] {
       // Both ends are open and nothing was sent, so the zero time-out runs out at once. The
       // result is 1, which tells a time-out from the -1 of an error or a closed peer.
       zu::test::SocketPair pair;
       timeval t = {0, 0};
       return receive_gives(pair.ours.get(), &t, 16, 1, 0, kAnyErrno);
     }},
    {"zu_sock_recv_buf_clear: negative descriptor", [] { return gives(zu_sock_recv_buf_clear(-1, "zud_test"), -1, EBADF); }},
    {"zu_sock_recv_buf_clear: peer closed", [] { return gives(zu_sock_recv_buf_clear(abandoned_socket().get(), "zud_test"), -1); }},

    // containers
    {"list_create: no memory", [] { return gives_null(without_memory([] { return list_create(); }), ENOMEM); }},
    {"list_insert_last: no memory", [] {
       // The list is made while memory is available, so only the insert can fail. Its own address
       // serves as the value to insert, and the count of 0 shows that no element was added.
       list *l = list_create();
       std::string why = gives(without_memory([&] { return list_insert_last(l, l); }), -1, ENOMEM);
       why += gives(l->count, 0u);
       list_destroy(l);
       return why;
     }},
    {"list_iterator_create: no memory", [] {
       // Created outside without_memory, so that the failure is the iterator's and not the list's.
       list *l = list_create();
       std::string why = gives_null(without_memory([&] { return list_iterator_create(l); }), ENOMEM);
       list_destroy(l);
       return why;
     }},
    {"c_vector_push_back: buffer cannot grow", [] {
       c_vector v;
       // Init is starved as well, which leaves the vector without a buffer. With the usual first
       // buffer of 16 elements, the push below would fit without allocating and could not fail.
       without_memory([&] { return c_vector_init(&v, 4); });
       int e = 1;
       return gives_null(without_memory([&] { return c_vector_push_back(&v, &e); }), ENOMEM);
     }},

    // thread primitives (their failures are results, errno is not theirs)
    {"mtx_trylock: mutex held", [] { static mtx_t m; mtx_init(&m, mtx_plain); mtx_lock(&m); return gives(mtx_trylock(&m), int{thrd_busy}); }},
    {"mtx_timedlock: deadline reached", [] { static mtx_t m; mtx_init(&m, mtx_plain); mtx_lock(&m); timespec d = realtime_after_ms(20); return gives(mtx_timedlock(&m, &d), int{thrd_timedout}); }},
    {"cnd_timedwait: deadline reached", [] {
       static mtx_t m;
       static cnd_t c;
       mtx_init(&m, mtx_plain);
       cnd_init(&c);
       // cnd_timedwait needs the mutex held by the caller; it releases it while waiting and takes
       // it again before returning, even on a time-out. The row ends with the mutex locked, and
       // static storage keeps it valid after that.
       mtx_lock(&m);
       timespec d = realtime_after_ms(20);
       std::string why = gives(cnd_timedwait(&c, &m, &d), int{thrd_timedout});
       return why + gives(mtx_trylock(&m), int{thrd_busy});  // held again by this thread
     }},
    {"thrd_create: no memory for the start record", [] { thrd_t t; return gives(without_memory([&] { return thrd_create(&t, [](void *) { return 0; }, nullptr); }), int{thrd_nomem}); }},
    {"thrd_sleep: nanoseconds beyond a second", [] { timespec d = {0, 2000000000}; return gives(thrd_sleep(&d, nullptr), -2, EINVAL); }},

    // process launching
    {"zu_fork_exec: program cannot start", [] { int s = 7; std::string why = gives(zu_fork_exec("/nonexistent/program", &s), -1); return why + gives(s, 2); }},
    {"zu_fork_exec: no memory for the words", [] { int s = 7; std::string why = gives(without_memory([&] { return zu_fork_exec("/bin/true", &s); }), -1, ENOMEM); return why + gives(s, 7); }},
    {"zu_fork_exec_fmt: formatting fails", [] { int s = 7; std::string why = gives(zu_fork_exec_fmt(&s, "/bin/true %ls", L"\u00e9"), -1, EILSEQ); return why + gives(s, 7); }},
    {"zu_fork_exec_fmt_non_blk: formatting fails", [] { return gives(zu_fork_exec_fmt_non_blk("/bin/true %ls", L"\u00e9"), -1, EILSEQ); }},
    {"zu_fork_execvp_ext: program cannot start", [] { char *const argv[] = {const_cast<char *>("/nonexistent/program"), nullptr}; return gives(zu_fork_execvp_ext(nullptr, argv, nullptr), 2); }},

    // helpers
    {"strdup: no memory", [] { return gives_null(without_memory([] { return zu::test::library_strdup()("x"); }), ENOMEM); }},
    {"rasprintf: no memory", [] { return gives_null(without_memory([] { return rasprintf("%d", 1); }), ENOMEM); }},
    {"ip_str_to_bin: neither address family", [] { unsigned char out[16]; return gives(ip_str_to_bin("abc", out), 0); }},
    {"is_ip_str: unknown family", [] { return gives(is_ip_str(4, "1.2.3.4"), 0); }},
    {"zu_property_set: always", [] { return gives(zu_property_set("ro.build.type", "user"), -1); }},

    // thread tag registry
    {"zu_log_register_id: no registry", [] { return gives(zu_log_register_id(thrd_current(), 1, 2), -1); }},
};

TEST(FailureResults, EveryDocumentedFailure) {
  // Takes the log lines the failing calls print while the rows run.
  zu::test::LogCapture quiet;
  for (const Row &row : kRows) {
    // Cleared for each row, so that an errno left by an earlier row cannot pass for the one
    // expected here.
    errno = 0;
    std::string why = row.run();
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch; the row's name tells
    // which call it was.
    EXPECT_EQ(why, "") << row.failure;
  }
}

}  // namespace
