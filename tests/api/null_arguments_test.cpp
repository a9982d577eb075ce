// Every exported function that takes a pointer, called with NULL in each
// pointer argument in turn. Each call runs in a child process of its own, so
// that a crash fails its row and the rest of the table still runs.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <string>

#include "expect_result.h"
#include "library_strdup.h"
#include "support/log_capture.h"
#include "util/system_properties.h"
#include "zu/container.h"
#include "zu/io.h"
#include "zu/msg.h"
#include "zu/thread.h"
#include "zu/util.h"

namespace {

using zu::test::gives;
using zu::test::gives_null;
using zu::test::sets_errno;

// Gives rows that test another argument a descriptor that is really open and connected, so that
// the NULL is the one invalid argument and the EINVAL they expect can't come from a bad
// descriptor. A row that needs a valid descriptor calls this inside its own child, so no
// descriptor piles up in the parent.
int connected_socket() {
  // The end in fds[1] stays open until the child exits. Were it closed, a write on fds[0] could
  // raise SIGPIPE and a read would see the end of the stream at once. As it is, a blocking read
  // that took the NULL buffer would wait for data until the alarm in run_in_child ends the child.
  int fds[2];
  // With SOCK_CLOEXEC neither end passes into a program started with exec, so the pair lives no
  // longer than the row's own process.
  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds);
  return fds[0];
}

// For parameters of type char * that are handed a literal: the cursors of the scanners and the
// entries of an argv. Only the type changes. The bytes still belong to a string literal, which
// must not be written, so it suits only calls that read the text. A callee that put a terminator
// in place of the comma in "1,2" would typically end the child with a signal.
char *text(const char *literal) { return const_cast<char *>(literal); }

// Fixtures freed when the row ends, so that the leak check of a child under
// valgrind finds nothing.
struct Msg {
  // There is no default value, so a row has to fill it in braces, as in Msg r{zu_msg_create(65)}.
  // A plain Msg r; would leave the pointer indeterminate and the destructor would free whatever it
  // held.
  zu_msg *m;
  // zu_msg_free takes the address of the pointer. A creator that returned NULL needs no special
  // case here, as the zu_msg_free(&NULL) row requires that call to do nothing. The text a row
  // returns is built before this runs, so r.m may be read in the return statement.
  ~Msg() { zu_msg_free(&m); }
};

// An empty list with an iterator that has not been started, for rows where just one of the two
// arguments is NULL. Rows that need an element insert it after construction and still expect the
// first iterate to return 1, so an unstarted iterator has to pick up nodes added after it was
// created.
struct List {
  // Members are initialised in the order of their declaration, and the iterator below is created
  // from l. With the two lines swapped, list_iterator_create would be given an uninitialised
  // pointer.
  list *l = list_create();
  list_iterator *it = list_iterator_create(l);
  // The iterator goes first because it was made from the list, so it never outlives what it refers
  // to. Destroying the list frees its nodes but must leave the values alone: the
  // list_iterator_iterate(it, NULL) row stores the list's own address as a value, and freeing that
  // would free the list twice.
  ~List() {
    list_iterator_destroy(it);
    list_destroy(l);
  }
};

// A real vector for the rows where the element or the iterator is the NULL argument. Rows read
// f.v.length directly afterwards to prove that a refused call stored nothing: it stays 0 after a
// refused push, and 1 after a refused insert that followed one good push.
struct Vector {
  c_vector v;
  // The 4 is the size of one element in bytes, not a count. It has to match the int e whose
  // address the rows push, since the vector sees only a pointer and takes this many bytes from it.
  Vector() { c_vector_init(&v, 4); }
  ~Vector() { c_vector_destroy(&v); }
};

// One call with its expectations on two channels: what it returns or writes, judged by run, and
// what it logs, judged by run_in_child. The fields are filled by position, so a new row gives the
// name, then the lambda, then the log text or nullptr. A lambda with several checks appends each
// result to why, so a first mismatch doesn't hide the second.
struct Row {
  // Names the row in the failure message. It is the only thing that tells the rows apart in the
  // output, so it should say which argument is NULL.
  const char *call;
  // The call under test; "" when its result is right.
  std::function<std::string()> run;
  // A text that the first line logged holds, or nullptr when the call logs nothing.
  const char *line;
};

// Output arguments start with a marker, so that a write shows. The uint32 scanner must leave 7 as
// it was, but zu_fork_execvp_ext must turn 7 into -1 and thrd_create must turn 1 into 0. Similar
// functions can differ: with a NULL output the uint32 scanner returns NULL, while the uint16 one
// still skips the number and returns c + 2, the "2" in "1,2". The trylock after a refused
// mtx_timedlock proves that the mutex was not left locked. Rows for condition waits lock the mutex
// first, as such a wait requires.
const Row kRows[] = {
    // message record, scanners, codec: the results they document
    {"zu_msg_free(NULL)", [] { zu_msg_free(nullptr); return std::string(); }, nullptr},
    {"zu_msg_free(&NULL)", [] { zu_msg *none = nullptr; zu_msg_free(&none); return std::string(); }, nullptr},
    {"zu_str_get_next_uint32(NULL, out)", [] { uint32_t out = 7; std::string why = gives_null(zu_str_get_next_uint32(nullptr, &out)); why += gives(out, 7u); return why; }, nullptr},
    {"zu_str_get_next_uint32(cursor, NULL)", [] { return gives_null(zu_str_get_next_uint32(text("1,2"), nullptr)); }, nullptr},
    {"zu_str_get_next_int32(NULL, out)", [] { int32_t out = 7; std::string why = gives_null(zu_str_get_next_int32(nullptr, &out)); why += gives(out, 7); return why; }, nullptr},
    {"zu_str_get_next_int32(cursor, NULL)", [] { return gives_null(zu_str_get_next_int32(text("1,2"), nullptr)); }, nullptr},
    {"zu_str_get_next_uint16(NULL, out)", [] { uint16_t out = 7; return gives_null(zu_str_get_next_uint16(nullptr, &out)); }, nullptr},
    {"zu_str_get_next_uint16(cursor, NULL)", [] { char *c = text("1,2"); return gives(zu_str_get_next_uint16(c, nullptr), c + 2); }, nullptr},
    {"zu_str_get_next_bool(NULL, out)", [] { uint8_t out = 7; return gives_null(zu_str_get_next_bool(nullptr, &out)); }, nullptr},
    {"zu_str_get_next_bool(cursor, NULL)", [] { char *c = text("1,2"); return gives(zu_str_get_next_bool(c, nullptr), c + 2); }, nullptr},
    {"zu_str_get_next_strptr(NULL, out)", [] { char *out = nullptr; return gives_null(zu_str_get_next_strptr(nullptr, &out)); }, nullptr},
    {"zu_msg_parse(NULL)", [] { return gives_null(zu_msg_parse(nullptr)); }, "(WARNING)"},
    {"zu_msg_build(NULL, buf, size)", [] { char buf[8] = "x"; std::string why = gives(zu_msg_build(nullptr, buf, sizeof buf), 0); why += gives(buf[0], 'x'); return why; }, nullptr},
    {"zu_msg_build(msg, NULL, size)", [] { Msg r{zu_msg_create(65)}; return gives(zu_msg_build(r.m, nullptr, 8), 0); }, nullptr},
    {"zu_msg_sensitive_print(NULL, line)", [] { return gives(zu_msg_sensitive_print(nullptr, "zuattach:1"), 0); }, nullptr},
    {"zu_msg_sensitive_print(msg, NULL)", [] { Msg r{zu_msg_create(65)}; return gives(zu_msg_sensitive_print(r.m, nullptr), 0); }, nullptr},
    {"zu_msg_int_nextepdg_create(.., NULL apn, ..)", [] { return gives_null(zu_msg_int_nextepdg_create(1, nullptr, 3, 4, 5, 6)); }, "APN is NULL!"},
    {"zu_msg_int_attachto_create(.., NULL, ..)", [] { Msg r{zu_msg_int_attachto_create(1, nullptr, 3)}; return gives(r.m != nullptr, true); }, nullptr},
    {"zu_msg_int_detachto_create(.., NULL)", [] { Msg r{zu_msg_int_detachto_create(1, nullptr)}; return gives(r.m != nullptr, true); }, nullptr},
    {"zu_msg_int_unlock_create(.., NULL apn, ..)", [] { return gives_null(zu_msg_int_unlock_create(1, nullptr, 3)); }, "APN is NULL!"},
    {"zu_msg_int_wifi_natt_create(.., NULL)", [] { Msg r{zu_msg_int_wifi_natt_create(1, nullptr)}; return gives(r.m != nullptr && r.m->params == nullptr, true); }, nullptr},

    // modem channel
    {"zu_mdlk_open(NULL)", [] { return gives(zu_mdlk_open(nullptr), -1, EINVAL); }, "(ERROR) zu_mdlk_open: Can't open [(null)], fd:-1"},
    {"zu_mdlk_read(fd, NULL, len)", [] { return gives(zu_mdlk_read(connected_socket(), nullptr, 4), -1, EINVAL); }, nullptr},
    {"zu_mdlk_write(fd, NULL, len)", [] { return gives(zu_mdlk_write(connected_socket(), nullptr, 4), -1, EINVAL); }, "(ERROR) zu_mdlk_write: invalid buf"},

    // socket endpoints
    {"zu_sock_server_create(NULL, 0, 4)", [] { return gives(zu_sock_server_create(nullptr, 0, 4), -1, EINVAL); }, "cannot open android stream server socket[(null)], fd:-1"},
    {"zu_sock_server_create(NULL, 1, 4)", [] { return gives(zu_sock_server_create(nullptr, 1, 4), -1, EINVAL); }, "cannot open android stream server socket[(null)], fd:-1"},
    {"zu_sock_client_connect(NULL, 0)", [] { return gives(zu_sock_client_connect(nullptr, 0), -1, EINVAL); }, "cannot open android domain stream client socket[(null)], fd:-1"},

    // socket send and receive
    {"zu_sock_send(fd, NULL name, ..)", [] { return gives(zu_sock_send(connected_socket(), nullptr, "x", 0), -1, EINVAL); }, "(WARNING) Tx Error: invalid socket[(null)]"},
    {"zu_sock_send(fd, name, NULL, ..)", [] { return gives(zu_sock_send(connected_socket(), "zud_test", nullptr, 0), -1, EINVAL); }, "(WARNING) Tx Error: invalid socket[zud_test]"},
    {"zu_sock_recv(fd, NULL name, ..)", [] { char buf[8]; int n = 7; std::string why = gives(zu_sock_recv(connected_socket(), nullptr, buf, 8, &n, nullptr, 0), -1, EINVAL); why += gives(n, 7); return why; }, "(WARNING) Rx Error: invalid socket[(null)]"},
    {"zu_sock_recv(fd, name, NULL, ..)", [] { int n = 7; std::string why = gives(zu_sock_recv(connected_socket(), "zud_test", nullptr, 8, &n, nullptr, 0), -1, EINVAL); why += gives(n, 7); return why; }, "(WARNING) Rx Error: invalid socket[zud_test]"},
    {"zu_sock_recv(fd, name, buf, len, NULL, ..)", [] { char buf[8]; return gives(zu_sock_recv(connected_socket(), "zud_test", buf, 8, nullptr, nullptr, 0), -1, EINVAL); }, "(WARNING) Rx Error: invalid socket[zud_test]"},
    {"zu_sock_recv_buf_clear(fd, NULL)", [] { return gives(zu_sock_recv_buf_clear(connected_socket(), nullptr), -1, EINVAL); }, "(WARNING) Rx Error: invalid socket[(null)]"},

    // growable vector: NULL is an empty vector or refused, as documented
    {"c_vector_init(NULL, 4)", [] { return gives_null(c_vector_init(nullptr, 4)); }, nullptr},
    {"c_vector_destroy(NULL)", [] { c_vector_destroy(nullptr); return std::string(); }, nullptr},
    {"c_vector_capacity(NULL)", [] { return gives(c_vector_capacity(nullptr), 0u); }, nullptr},
    {"c_vector_length(NULL)", [] { return gives(c_vector_length(nullptr), 0u); }, nullptr},
    {"c_vector_clear(NULL)", [] { c_vector_clear(nullptr); return std::string(); }, nullptr},
    {"c_vector_at(NULL, 0)", [] { return gives_null(c_vector_at(nullptr, 0)); }, nullptr},
    {"c_vector_resize(NULL, 8)", [] { c_vector_resize(nullptr, 8); return std::string(); }, nullptr},
    {"c_vector_push_back(NULL, e)", [] { int e = 1; return gives_null(c_vector_push_back(nullptr, &e)); }, nullptr},
    {"c_vector_push_back(v, NULL)", [] { Vector f; std::string why = gives_null(c_vector_push_back(&f.v, nullptr)); why += gives(f.v.length, 0u); return why; }, nullptr},
    {"c_vector_pop_back(NULL)", [] { c_vector_pop_back(nullptr); return std::string(); }, nullptr},
    {"c_vector_insert(NULL, 0, e)", [] { int e = 1; return gives_null(c_vector_insert(nullptr, 0, &e)); }, nullptr},
    {"c_vector_insert(v, 0, NULL)", [] { Vector f; int e = 1; c_vector_push_back(&f.v, &e); std::string why = gives_null(c_vector_insert(&f.v, 0, nullptr)); why += gives(f.v.length, 1u); return why; }, nullptr},
    {"c_vector_erase(NULL, 0)", [] { c_vector_erase(nullptr, 0); return std::string(); }, nullptr},
    {"c_vector_iterator_init(NULL, v)", [] { Vector f; return gives_null(c_vector_iterator_init(nullptr, &f.v)); }, nullptr},
    {"c_vector_iterator_init(it, NULL)", [] { c_vector_iterator it; return gives_null(c_vector_iterator_init(&it, nullptr)); }, nullptr},
    {"c_vector_iterator_next(NULL)", [] { return gives_null(c_vector_iterator_next(nullptr)); }, nullptr},
    {"c_vector_iterator_destroy(NULL)", [] { c_vector_iterator_destroy(nullptr); return std::string(); }, nullptr},

    // linked list
    {"list_insert_first(NULL, v)", [] { return gives(list_insert_first(nullptr, nullptr), -1); }, nullptr},
    {"list_insert_last(NULL, v)", [] { return gives(list_insert_last(nullptr, nullptr), -1); }, nullptr},
    {"list_insert_before(NULL, it, v)", [] { List f; return gives(list_insert_before(nullptr, f.it, nullptr), -1); }, nullptr},
    {"list_insert_before(l, NULL, v)", [] { List f; return gives(list_insert_before(f.l, nullptr, nullptr), -1); }, nullptr},
    {"list_remove_first(NULL)", [] { return gives_null(list_remove_first(nullptr)); }, nullptr},
    {"list_remove_last(NULL)", [] { return gives_null(list_remove_last(nullptr)); }, nullptr},
    {"list_remove_value(NULL, v, cmp)", [] { return gives(list_remove_value(nullptr, nullptr, nullptr), 0u); }, nullptr},
    {"list_remove_at(NULL, it)", [] { List f; list_remove_at(nullptr, f.it); return std::string(); }, nullptr},
    {"list_remove_at(l, NULL)", [] { List f; list_remove_at(f.l, nullptr); return std::string(); }, nullptr},
    {"list_find_first(NULL, ..)", [] { void *v = nullptr; return gives(list_find_first(nullptr, &v, nullptr, nullptr), -1); }, nullptr},
    {"list_find_first(l, NULL, NULL, key)", [] { List f; list_insert_last(f.l, nullptr); return gives(list_find_first(f.l, nullptr, nullptr, nullptr), -1); }, nullptr},
    {"list_destroy(NULL)", [] { list_destroy(nullptr); return std::string(); }, nullptr},
    {"list_clear(NULL)", [] { list_clear(nullptr); return std::string(); }, nullptr},
    {"list_clear_remove_all(NULL)", [] { list_clear_remove_all(nullptr); return std::string(); }, nullptr},
    {"list_clear_destroy(NULL)", [] { list_clear_destroy(nullptr); return std::string(); }, nullptr},
    {"list_iterator_create(NULL)", [] { return gives_null(list_iterator_create(nullptr)); }, nullptr},
    {"list_iterator_destroy(NULL)", [] { list_iterator_destroy(nullptr); return std::string(); }, nullptr},
    {"list_iterator_iterate(NULL, v)", [] { void *v = nullptr; return gives(list_iterator_iterate(nullptr, &v), 0); }, nullptr},
    {"list_iterator_iterate(it, NULL)", [] { List f; list_insert_last(f.l, f.l); return gives(list_iterator_iterate(f.it, nullptr), 1); }, nullptr},
    {"list_iterator_reset(NULL)", [] { list_iterator_reset(nullptr); return std::string(); }, nullptr},
    {"list_fd_insert_last(NULL, 3)", [] { return gives(list_fd_insert_last(nullptr, 3), -1); }, nullptr},
    {"list_fd_remove_first(NULL)", [] { return gives(list_fd_remove_first(nullptr), -1); }, nullptr},
    {"list_fd_remove(NULL, 3)", [] { return gives(list_fd_remove(nullptr, 3), 0u); }, nullptr},
    {"list_fd_find_first(NULL, 3)", [] { return gives(list_fd_find_first(nullptr, 3), -1); }, nullptr},
    {"list_fd_iterator_iterate(NULL, fd)", [] { int fd = 7; std::string why = gives(list_fd_iterator_iterate(nullptr, &fd), 0); why += gives(fd, 7); return why; }, nullptr},
    {"list_fd_iterator_iterate(it, NULL)", [] { List f; list_fd_insert_last(f.l, 3); return gives(list_fd_iterator_iterate(f.it, nullptr), 1); }, nullptr},

    // thread primitives: thrd_error (0) and EINVAL, thrd_busy for the try-lock
    {"mtx_init(NULL, 0)", [] { return gives(mtx_init(nullptr, mtx_plain), thrd_error, EINVAL); }, nullptr},
    {"mtx_destroy(NULL)", [] { mtx_destroy(nullptr); return sets_errno(EINVAL); }, nullptr},
    {"mtx_lock(NULL)", [] { return gives(mtx_lock(nullptr), thrd_error, EINVAL); }, nullptr},
    {"mtx_timedlock(NULL, deadline)", [] { timespec d = {0, 0}; return gives(mtx_timedlock(nullptr, &d), thrd_error, EINVAL); }, nullptr},
    {"mtx_timedlock(mtx, NULL)", [] { static mtx_t m; mtx_init(&m, mtx_plain); std::string why = gives(mtx_timedlock(&m, nullptr), thrd_error, EINVAL); why += gives(mtx_trylock(&m), thrd_success); return why; }, nullptr},
    {"mtx_trylock(NULL)", [] { return gives(mtx_trylock(nullptr), thrd_busy, EINVAL); }, nullptr},
    {"mtx_unlock(NULL)", [] { return gives(mtx_unlock(nullptr), thrd_error, EINVAL); }, nullptr},
    {"cnd_init(NULL)", [] { return gives(cnd_init(nullptr), thrd_error, EINVAL); }, nullptr},
    {"cnd_destroy(NULL)", [] { cnd_destroy(nullptr); return sets_errno(EINVAL); }, nullptr},
    {"cnd_signal(NULL)", [] { return gives(cnd_signal(nullptr), thrd_error, EINVAL); }, nullptr},
    {"cnd_broadcast(NULL)", [] { return gives(cnd_broadcast(nullptr), thrd_error, EINVAL); }, nullptr},
    {"cnd_wait(NULL, mtx)", [] { static mtx_t m; mtx_init(&m, mtx_plain); mtx_lock(&m); return gives(cnd_wait(nullptr, &m), thrd_error, EINVAL); }, nullptr},
    {"cnd_wait(cnd, NULL)", [] { static cnd_t c; cnd_init(&c); return gives(cnd_wait(&c, nullptr), thrd_error, EINVAL); }, nullptr},
    {"cnd_timedwait(NULL, mtx, d)", [] { static mtx_t m; mtx_init(&m, mtx_plain); mtx_lock(&m); timespec d = {0, 0}; return gives(cnd_timedwait(nullptr, &m, &d), thrd_error, EINVAL); }, nullptr},
    {"cnd_timedwait(cnd, NULL, d)", [] { static cnd_t c; cnd_init(&c); timespec d = {0, 0}; return gives(cnd_timedwait(&c, nullptr, &d), thrd_error, EINVAL); }, nullptr},
    {"cnd_timedwait(cnd, mtx, NULL)", [] { static cnd_t c; static mtx_t m; cnd_init(&c); mtx_init(&m, mtx_plain); mtx_lock(&m); return gives(cnd_timedwait(&c, &m, nullptr), thrd_error, EINVAL); }, nullptr},
    {"thrd_create(NULL, func, arg)", [] { return gives(thrd_create(nullptr, [](void *) { return 0; }, nullptr), thrd_error, EINVAL); }, nullptr},
    {"thrd_create(thr, NULL, arg)", [] { thrd_t t = 1; std::string why = gives(thrd_create(&t, nullptr, nullptr), thrd_error, EINVAL); why += gives(t, thrd_t{0}); return why; }, nullptr},
    {"thrd_join(thr, NULL)", [] { thrd_t t; thrd_create(&t, [](void *) { return 3; }, nullptr); return gives(thrd_join(t, nullptr), thrd_success); }, nullptr},
    {"thrd_sleep(NULL, remaining)", [] { timespec r; return gives(thrd_sleep(nullptr, &r), -2, EINVAL); }, nullptr},
    {"thrd_sleep(duration, NULL)", [] { timespec d = {0, 1000}; return gives(thrd_sleep(&d, nullptr), 0); }, nullptr},
    {"tss_create(NULL, dtor)", [] { return gives(tss_create(nullptr, nullptr), thrd_error, EINVAL); }, nullptr},
    {"tss_set(key, NULL)", [] { tss_t k; tss_create(&k, nullptr); std::string why = gives(tss_set(k, nullptr), thrd_success); why += gives_null(tss_get(k)); return why; }, nullptr},

    // process launching
    {"zu_fork_exec(NULL, status)", [] { int s = 7; std::string why = gives(zu_fork_exec(nullptr, &s), 0); why += gives(s, 7); return why; }, nullptr},
    {"zu_fork_exec(cmd, NULL)", [] { return gives(zu_fork_exec("/bin/true", nullptr), 0); }, nullptr},
    {"zu_fork_exec_fmt(NULL, fmt)", [] { return gives(zu_fork_exec_fmt(nullptr, "%s", "/bin/true"), 0); }, nullptr},
    {"zu_fork_exec_fmt(status, NULL)", [] { int s = 7; std::string why = gives(zu_fork_exec_fmt(&s, nullptr), -1, EINVAL); why += gives(s, 7); return why; }, nullptr},
    {"zu_fork_exec_fmt_non_blk(NULL)", [] { return gives(zu_fork_exec_fmt_non_blk(nullptr), -1, EINVAL); }, nullptr},
    {"zu_fork_execvp_ext(first, NULL, status)", [] { int s = 7; std::string why = gives(zu_fork_execvp_ext(nullptr, nullptr, &s), -1, EINVAL); why += gives(s, -1); return why; }, nullptr},
    {"zu_fork_execvp_ext(first, argv, NULL)", [] { char *const argv[] = {text("/bin/true"), nullptr}; return gives(zu_fork_execvp_ext(nullptr, argv, nullptr), 0); }, nullptr},

    // text helpers: a NULL text counts as the empty one
    {"strcicmp(NULL, b)", [] { return gives(strcicmp(nullptr, "") == 0 && strcicmp(nullptr, "a") < 0, true, EINVAL); }, nullptr},
    {"strcicmp(a, NULL)", [] { return gives(strcicmp("", nullptr) == 0 && strcicmp("a", nullptr) > 0, true, EINVAL); }, nullptr},
    {"strdup(NULL)", [] { return gives_null(zu::test::library_strdup()(nullptr), EINVAL); }, nullptr},
    {"lskip(NULL)", [] { return gives_null(lskip(nullptr), EINVAL); }, nullptr},
    {"rstrip(NULL)", [] { return gives_null(rstrip(nullptr), EINVAL); }, nullptr},
    {"rasprintf(NULL)", [] { return gives_null(rasprintf(nullptr), EINVAL); }, nullptr},

    // numbers and time
    {"atomic_add(NULL, 1)", [] { return gives(atomic_add(nullptr, 1), 0, EINVAL); }, nullptr},
    {"zu_time_get_current_time(NULL)", [] { zu_time_get_current_time(nullptr); return sets_errno(EINVAL); }, nullptr},

    // properties: a NULL name is an unset property, a NULL default the empty text
    {"zu_property_get(NULL, value, def)", [] { char v[ZU_PROPERTY_VALUE_MAX] = ""; std::string why = gives(zu_property_get(nullptr, v, "ab"), 2, EINVAL); why += gives(std::string(v), "ab"); return why; }, nullptr},
    {"zu_property_get(name, NULL, def)", [] { return gives(zu_property_get("ro.build.type", nullptr, "ab"), -1, EINVAL); }, nullptr},
    {"zu_property_get(name, value, NULL)", [] { char v[ZU_PROPERTY_VALUE_MAX] = "x"; std::string why = gives(zu_property_get("zu.test.unset", v, nullptr), 0, EINVAL); why += gives(std::string(v), ""); return why; }, nullptr},
    {"zu_property_get_bool(NULL, 5)", [] { return gives(zu_property_get_bool(nullptr, 5), 5, EINVAL); }, nullptr},
    {"zu_property_get_int32(NULL, 5)", [] { return gives(zu_property_get_int32(nullptr, 5), 5, EINVAL); }, nullptr},
    {"zu_property_set(NULL, NULL)", [] { return gives(zu_property_set(nullptr, nullptr), -1); }, nullptr},
    {"is_ap_load_type(NULL)", [] { return gives(is_ap_load_type(nullptr), 0, EINVAL); }, nullptr},
    {"is_md_load_type(NULL)", [] { return gives(is_md_load_type(nullptr), 0, EINVAL); }, nullptr},
    {"__system_property_get(NULL, value)", [] { char v[ZU_PROPERTY_VALUE_MAX] = "x"; std::string why = gives(__system_property_get(nullptr, v), 0); why += gives(v[0], '\0'); return why; }, nullptr},
    {"__system_property_get(name, NULL)", [] { return gives(__system_property_get("ro.build.type", nullptr), 0); }, nullptr},
    {"__system_property_set(NULL, value)", [] { return gives(__system_property_set(nullptr, "x"), -1); }, nullptr},

    // addresses
    {"is_ip_str(3, NULL)", [] { return gives(is_ip_str(ZU_IP_ANY, nullptr), 0, EINVAL); }, nullptr},
    {"ip_str_to_bin(NULL, out)", [] { unsigned char out[16] = {}; return gives(ip_str_to_bin(nullptr, out), 0, EINVAL); }, "(WARNING) wrong format of addr_str:<(null)>"},
    {"ip_str_to_bin(text, NULL)", [] { return gives(ip_str_to_bin("10.0.0.1", nullptr), 0, EINVAL); }, nullptr},
    {"zu_is_ipv6_prefix_eq_str(NULL, NULL)", [] { return gives(zu_is_ipv6_prefix_eq_str(nullptr, nullptr), 1); }, nullptr},
    {"zu_is_ipv6_prefix_eq_str(NULL, b)", [] { return gives(zu_is_ipv6_prefix_eq_str(nullptr, "::1"), 0); }, nullptr},

    // timers: a NULL destroy does nothing; gettime of NULL reads 0 s 0 ns
    {"zu_timer_create(NULL, arg, sec, nsec)", [] { return gives_null(zu_timer_create(nullptr, 0, 1, 0), EINVAL); }, nullptr},
    {"zu_timer_start(NULL)", [] { return gives(zu_timer_start(nullptr), -1, EINVAL); }, nullptr},
    {"zu_timer_stop(NULL)", [] { return gives(zu_timer_stop(nullptr), -1, EINVAL); }, nullptr},
    {"zu_timer_gettime(out, NULL)", [] { zu_timer_time left = {5, 5}; zu_timer_gettime(&left, nullptr); std::string why = sets_errno(EINVAL); why += gives(left.sec, 0); why += gives(left.nsec, 0); return why; }, nullptr},
    {"zu_timer_gettime(NULL, timer)", [] { zu_timer *t = zu_timer_create([](uintptr_t) {}, 0, 1, 0); zu_timer_gettime(nullptr, t); std::string why = sets_errno(EINVAL); zu_timer_destroy(&t); return why; }, nullptr},
    {"zu_timer_destroy(NULL)", [] { return gives(zu_timer_destroy(nullptr), 0); }, nullptr},
    {"zu_timer_destroy(&NULL)", [] { zu_timer *none = nullptr; return gives(zu_timer_destroy(&none), 0); }, nullptr},
};

// Runs row in a child: exit 0 when it gave what it should and logged the
// line it should, 1 otherwise (why on standard error); a crash shows as the
// signal that ended the child.
int run_in_child(const Row &row) {
  // The child works on its own copy of memory, so static mutexes, heap damage and a changed errno
  // in one row can't reach the next one or the test program.
  pid_t child = fork();
  // This branch has to end in _exit. If it returned, the child would go on with the loop in the
  // test and run the remaining rows a second time.
  if (child == 0) {
    // The timer is set in the child, so it can't end the test program. A process forked by one of
    // the launching rows doesn't inherit it, but this child, waiting for that process, is still
    // ended.
    alarm(10);  // a call that blocks for ever fails its row with SIGALRM
    // Has to exist before the row runs, or the line the row expects would be missed. Its
    // destructor doesn't run, because the child leaves through _exit.
    zu::test::LogCapture log;
    // Cleared after the capture is set up, as that may change errno itself. From here an EINVAL
    // that a row finds was set while the row ran, not left over from the parent.
    errno = 0;
    // Fixtures are local to the lambda, so their destructors have run by the time this returns. A
    // line logged while a message or list is released therefore counts as logged by the row.
    std::string why = row.run();
    auto lines = log.texts();
    // A row that expects silence fails on any line at all, and the first one is quoted. The test
    // for an empty result comes first, since lines[0] exists only when something was logged.
    if (row.line == nullptr && !lines.empty()) why += "logged " + lines[0];
    // Only the first line counts and it need only contain the text; later lines are not looked at.
    // So "(WARNING)" accepts any first line with that level, while the zu_mdlk_open row fixes the
    // wording down to fd:-1. The order of the tests matters: row.line is checked before find uses
    // it, and lines is checked before lines[0].
    if (row.line != nullptr && (lines.empty() || lines[0].find(row.line) == std::string::npos)) {
      // The std::string around row.line makes the first + join texts, as two plain character
      // pointers can't be added. The brackets around the choice are needed too, because + binds
      // more tightly than ?: and would otherwise become part of the condition.
      why += "expected a line with \"" + std::string(row.line) + "\", got " + (lines.empty() ? "none" : lines[0]);
    }
    // Standard error is unbuffered, so the reason is written at once. Text left in a stdio buffer
    // would be lost at the _exit below.
    if (!why.empty()) fprintf(stderr, "%s\n", why.c_str());
    // Unlike exit, this runs no atexit handlers or static destructors and flushes no stdio
    // buffers. The child holds copies of the parent's buffers, so flushing them here could print
    // pending test output twice.
    _exit(why.empty() ? 0 : 1);
  }
  int status = 0;
  // Waiting here makes the rows run one after another, so what a child writes to standard error
  // stands before the parent's message about the same row.
  waitpid(child, &status, 0);
  // This is the raw wait status, not the exit code, and has to be taken apart with the W macros.
  // On Linux an exit code of 1 arrives as 256, and a death by signal 11 without a core dump as 11.
  return status;
}

// One test covers the whole table. Both kinds of failure below are non-fatal, so the loop goes on
// and a single run reports every row that misbehaves.
TEST(NullArguments, NoExportCrashes) {
  for (const Row &row : kRows) {
    int status = run_in_child(row);
    // Has to be asked first, because WEXITSTATUS means something only after a normal exit. With a
    // raw status of 11 the exit code bits are 0, so a crash would otherwise pass as a good result.
    if (WIFSIGNALED(status)) {
      // Covers blocked calls as well as crashes: one that is still waiting after 10 seconds is
      // reported with SIGALRM, which is signal 14 on Linux.
      ADD_FAILURE() << row.call << " ended with signal " << WTERMSIG(status) << " (" << strsignal(WTERMSIG(status))
                    << ")";
    } else {
      // The word "above" points to the reason the child wrote to standard error. A checking tool
      // that ends the child with a non-zero code of its own is reported here too.
      EXPECT_EQ(WEXITSTATUS(status), 0) << row.call << " gave another result (above)";
    }
  }
}

}  // namespace
