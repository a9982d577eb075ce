/**
 * @file
 * Platform utilities: text, number and time helpers, system properties and
 * build-type tests, IP-address helpers, one-shot timers and process launching.
 * Records use the platform's natural C layout (no packing, the compiler's own
 * alignment), the same with every C compiler of an ABI.
 */
#ifndef ZU_UTIL_H
#define ZU_UTIL_H

#include <stdint.h>

#include "zu/api.h"
#include "zu/thread.h"

#ifdef __cplusplus
#include <cstring> /* declares strdup, which libzu exports */
#endif

ZU_BEGIN_DECLS

/** @defgroup zu_strings text helpers
 * A NULL text or format sets errno EINVAL: strcicmp compares it as the empty
 * text; the others return NULL.
 * @{ */

/** Compares a and b ignoring case: 0 when equal, else the difference of the
 * lower-cased first differing bytes. */
ZU_API int strcicmp(const char *a, const char *b);
#ifndef __cplusplus
/** A copy of s in memory from malloc, which the caller frees; NULL without memory. */
ZU_API char *strdup(const char *s);
#endif
/** Pointer into s: its first byte that is not white space (its NUL if none). */
ZU_API char *lskip(const char *s);
/** Cuts trailing white space of s in place and returns s; the first byte is
 * never cut, so a text of blanks keeps one. */
ZU_API char *rstrip(char *s);
/** fmt applied to its arguments, in a new text from malloc that the caller
 * frees; NULL when formatting or allocation fails. */
ZU_API char *rasprintf(const char *fmt, ...) ZU_PRINTF(1, 2);

/** @} */

/** @defgroup zu_numbers numbers and time
 * @{ */

/** Adds delta to *counter atomically (sequentially consistent, wrapping) and
 * returns the value this call stored; 0 and errno EINVAL for a NULL counter. */
ZU_API int32_t atomic_add(int32_t *counter, int32_t delta);
/** The int whose decimal digits are the binary digits of n (5 gives 101,
 * -6 gives -110); exact for -1023 <= n <= 1023, wrapping beyond. */
ZU_API int32_t inttobin(int32_t n);
/** base to the power exponent modulo 2^32; 0 whenever base is 0. */
ZU_API int32_t zu_pow(int32_t base, uint32_t exponent);

/** Wall-clock time: seconds and microseconds since the Unix epoch. */
typedef struct zu_time {
  int32_t sec;  /**< seconds */
  int32_t usec; /**< microseconds, 0 to 999999 */
} zu_time;

/** Fills *t with the current wall-clock time (gettimeofday); for a NULL t,
 * nothing but errno EINVAL. */
ZU_API void zu_time_get_current_time(zu_time *t);

/** @} */

/** @defgroup zu_properties system properties and build types
 * A NULL argument sets errno EINVAL: a NULL name reads as an unset property,
 * a NULL default as the empty text, a NULL type matches nothing (0), and
 * zu_property_get with a NULL value buffer writes nothing and returns -1.
 * @{ */

/** Size of a property value buffer, the terminating NUL included. */
#define ZU_PROPERTY_VALUE_MAX 92

/** Reads property name into value (ZU_PROPERTY_VALUE_MAX bytes). Returns its
 * length; when it is unset or empty, writes default_value instead (cut to 91
 * characters) and returns the full length of default_value. */
ZU_API int zu_property_get(const char *name, char *value, const char *default_value);
/** 0 for "no", "false", "off", "0", "n"; 1 for "yes", "true", "on", "1", "y";
 * default_value when unset or empty; 0 for any other value. */
ZU_API int zu_property_get_bool(const char *name, int default_value);
/** atoi of the property's value; default_value when it is unset or empty. */
ZU_API int32_t zu_property_get_int32(const char *name, int32_t default_value);
/** Properties are read-only for libzu's callers: always -1, nothing is written. */
ZU_API int zu_property_set(const char *name, const char *value);
/** 1 when "ro.build.type" equals type ("user" on a release build), else 0. */
ZU_API int is_ap_load_type(const char *type);
/** 1 when the modem load-type property equals type, else 0. */
ZU_API int is_md_load_type(const char *type);

/** @} */

/** @defgroup zu_address IP addresses
 * @{ */

/** Address family selectors of is_ip_str, and results of ip_str_to_bin.
 * @{ */
#define ZU_IP_V4 1
#define ZU_IP_V6 2
#define ZU_IP_ANY 3
/** @} */

/** 1 when text is a valid address of family (ZU_IP_V4, ZU_IP_V6 or ZU_IP_ANY),
 * else 0 (errno EINVAL for a NULL text). */
ZU_API int is_ip_str(int32_t family, const char *text);
/** Writes text as a binary address in network order into out (16 bytes of room).
 * Returns 1 for IPv4 (4 bytes), 2 for IPv6 (16 bytes), 0 for neither (logged).
 * A NULL text: 0, logged, errno EINVAL; a NULL out: 0, errno EINVAL. */
ZU_API int ip_str_to_bin(const char *text, void *out);
/** 1 when IPv6 texts a and b share their first 64 bits, or both are empty
 * (NULL counts as empty); else 0. */
ZU_API int zu_is_ipv6_prefix_eq_str(const char *a, const char *b);

/** @} */

/** @defgroup zu_timers one-shot timers
 * Each timer is a POSIX per-process timer that signals a thread of the
 * library's own, started with the first timer of a process (and again in a
 * forked child). Its signal is SIGRTMAX - 2 (62 on Linux), directed at that
 * thread alone (SIGEV_THREAD_ID): the thread blocks it and takes it with
 * sigwaitinfo, and no other thread ever receives it, so the daemon's signals,
 * handlers and masks never meet it. A SIGRTMAX - 2 that the daemon sends to the
 * process goes to one of its own threads, as that thread alone blocks it;
 * only a daemon that blocks SIGRTMAX - 2 in every thread and waits for it
 * itself would share it, and must use another signal. One that reaches the
 * library's thread without coming from a timer calls nothing back.
 * @{ */

/** A one-shot timer on CLOCK_BOOTTIME (it keeps counting while the device
 * sleeps, but its expiry does not wake the device). */
typedef struct zu_timer zu_timer;
/** The callback of a timer, which receives the creation argument. Each
 * expiry runs it on a callback thread of the library's (default attributes),
 * never on the thread that started the timer and never on one that runs
 * another callback, so a callback that blocks holds up no other timer.
 * Callback threads are kept: after a callback its thread waits idle for a few
 * seconds and may run later callbacks of any timer, and a new one starts
 * only when none is idle. So a callback's thread is not a fresh thread:
 * thread-local values, the thread's name or priority, anything an earlier
 * callback changed about the thread except its signal mask, may remain. The
 * mask is set for each callback: it is that of the thread that created the
 * timer, whatever an earlier callback did to it. When no thread can be
 * started the callback runs on the library's notification thread, with the
 * creator's mask but SIGRTMAX - 2 blocked (a callback must not unblock it
 * there), that thread's own mask being restored afterwards, and later
 * expiries wait for it there. */
typedef void (*zu_timer_fn)(uintptr_t arg);

/** Time left before a timer expires. */
typedef struct zu_timer_time {
  int32_t sec;  /**< seconds */
  int32_t nsec; /**< nanoseconds, 0 to 999999999 */
} zu_timer_time;

/** A new, disarmed timer that calls callback(arg) once, sec seconds and nsec
 * nanoseconds after each zu_timer_start. The delay is not checked here: nsec
 * of 1000000000 or more makes zu_timer_start fail. NULL on failure, with
 * errno: EINVAL for a NULL callback, ENOMEM when the table of timers cannot
 * grow, EAGAIN when the system has no signal queue entry left for a timer or
 * the notification thread cannot start. The
 * caller owns the timer and releases it with zu_timer_destroy. */
ZU_API zu_timer *zu_timer_create(zu_timer_fn callback, uintptr_t arg, int32_t sec, int32_t nsec);
/** Arms t for its full delay from now, re-arming an armed timer; a zero delay
 * disarms it instead. 0, or -1 with errno set: EINVAL for a NULL t or a timer
 * created before a fork in the parent (no timer of this process). */
ZU_API int zu_timer_start(zu_timer *t);
/** Disarms t; a disarmed timer stays so. An expiry whose callback has not
 * begun when it returns never calls back; a callback already begun runs on
 * (the stop does not wait for it, so a callback may stop its own timer). 0,
 * or -1 with errno set (EINVAL as for zu_timer_start). */
ZU_API int zu_timer_stop(zu_timer *t);
/** Stores the time left before t expires in *out (the output comes first);
 * 0 s 0 ns when t is disarmed or the query fails, and with errno EINVAL for a
 * NULL t or a timer of the parent. A NULL out is left alone (errno EINVAL). */
ZU_API void zu_timer_gettime(zu_timer_time *out, zu_timer *t);
/** Deletes the timer *t, frees it and sets *t to NULL. Returns once no callback
 * of the timer runs or can still start, so its argument may then be released;
 * do not call it holding a lock that the callback takes. The system timer is
 * deleted only when no callback of it runs. Two exceptions do not wait:
 * called from the timer's own callback, it returns at once and the record is
 * freed when the callback returns; called from a callback whose own timer
 * another callback is destroying at the same time (two callbacks destroying
 * each other's timers), it returns without waiting for t's callback, so one
 * of the two waits and the other returns. Always 0; a NULL t or *t is left
 * alone.
 *
 * In a forked child the parent's timers have no system timer and no callback
 * runs for them: the other calls fail with EINVAL, and zu_timer_destroy only
 * frees them, as it frees, when the forking thread's callback returns, a
 * timer that callback destroyed; no system timer of the child is touched.
 * Forks may happen at any moment, also while another thread makes a timer. */
ZU_API int zu_timer_destroy(zu_timer **t);

/** @} */

/** @defgroup zu_process process launching
 * Exit status, as every launcher reports it: the child's exit code; 128 + the
 * signal number when a signal ended it; 2 when its program could not be
 * started; -1 when fork or waiting for the child failed. The child inherits
 * the environment and every descriptor that is not close-on-exec; it starts
 * with no signal blocked and every signal at its default action, whatever
 * the caller blocks or ignores.
 * @{ */

/** Runs cmd and waits for it. cmd is a program path and its arguments separated
 * by blanks (runs of blanks make no empty words; a tab is an ordinary
 * character); there is no shell, quoting or PATH search. Stores the exit
 * status in *status unless status is NULL. Returns 0 when the status is 0,
 * else -1; 0 for a NULL cmd, and -1 without memory for the word list (nothing
 * runs and *status is not written then). */
ZU_API int zu_fork_exec(const char *cmd, int *status);
/** As zu_fork_exec, with the command line made from fmt and its arguments.
 * -1 when formatting fails (errno EINVAL for a NULL fmt): nothing runs and
 * *status is not written. */
ZU_API int zu_fork_exec_fmt(int *status, const char *fmt, ...) ZU_PRINTF(2, 3);
/** Formats the command line and runs it as zu_fork_exec does, on a detached
 * worker thread, without waiting; the worker owns and frees the command. It
 * logs the command and, when it is not 0, the exit status. 0 when the worker
 * started, else -1 (nothing runs; errno EINVAL for a NULL fmt). */
ZU_API int zu_fork_exec_fmt_non_blk(const char *fmt, ...) ZU_PRINTF(1, 2);
/** Runs argv[0] with the NULL-terminated list argv and waits; first is not
 * read. argv[0] is the program's path: there is no PATH search, despite the
 * name (a bare name is looked up in the working directory only). Returns the
 * exit status, also stored in *status unless status is NULL; a NULL argv
 * runs nothing and gives -1 with errno EINVAL. */
ZU_API int zu_fork_execvp_ext(void *first, char *const argv[], int *status);

/** @} */

ZU_END_DECLS

#endif
