/**
 * @file
 * libzu for C++: every public header, and std::unique_ptr types that release
 * the library's records through the library. Header only; nothing C++
 * crosses the library's interface.
 *
 *   zu::msg_ptr msg(zu_msg_parse(line));   // zu_msg_free(&p) when it goes
 *   zu::list_ptr fds(list_create());       // list_destroy(p), values kept
 *   zu::timer_ptr timer(zu_timer_create(fn, arg, 5, 0));  // zu_timer_destroy(&p)
 */
#ifndef ZU_ZU_HPP
#define ZU_ZU_HPP

#include <memory>

#include "zu/zu.h"

namespace zu {

/** @defgroup zu_cpp C++ conveniences
 * @{ */

/** Releases a zu_msg with zu_msg_free. */
struct msg_deleter {
  /** Frees msg. */
  void operator()(zu_msg *msg) const noexcept { zu_msg_free(&msg); }
};

/** Releases a list with list_destroy; the values stay the caller's. */
struct list_deleter {
  /** Frees l. */
  void operator()(list *l) const noexcept { list_destroy(l); }
};

/** Releases a timer with zu_timer_destroy. */
struct timer_deleter {
  /** Deletes timer. */
  void operator()(zu_timer *timer) const noexcept { zu_timer_destroy(&timer); }
};

/** Owns a zu_msg from zu_msg_create, zu_msg_parse or zu_msg_int_*_create. */
using msg_ptr = std::unique_ptr<zu_msg, msg_deleter>;
/** Owns a list from list_create; the values it holds stay the caller's. */
using list_ptr = std::unique_ptr<list, list_deleter>;
/** Owns a timer from zu_timer_create. */
using timer_ptr = std::unique_ptr<zu_timer, timer_deleter>;

/** @} */

}  // namespace zu

#endif
