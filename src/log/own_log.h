// The library's own log call, ZU_OWN_LOG: the ZU_LOG of zu/log.h with errno
// saved before it and restored after it, whatever function the slot holds. A
// call that fails with errno set logs the failure and still returns that
// errno. Every library file logs through ZU_OWN_LOG, never ZU_LOG itself
// (scripts/check-own-log.sh checks src/); this header also says how a line
// shows a text argument that may be NULL.
#pragma once

#include <cerrno>

#include "zu/log.h"

// A slot that holds the library's silent function is not called at all:
// the arguments are not evaluated and errno is not touched.
#define ZU_OWN_LOG(slot, priority, subtag, tag_flag, ...)                                  \
  __extension__({                                                                          \
    const int zu_slot_ = (slot);                                                           \
    int zu_result_ = 0;                                                                    \
    if (zu::log::slot_prints(zu_slot_)) {                                                  \
      const int zu_saved_errno_ = errno;                                                   \
      zu_result_ = ZU_LOG(zu_slot_, priority, subtag, tag_flag, __VA_ARGS__);              \
      errno = zu_saved_errno_;                                                             \
    }                                                                                      \
    zu_result_;                                                                            \
  })

namespace zu::log {

// Whether a line logged through slot reaches a print function: false while
// the slot holds the library's silent one. ZU_OWN_LOG asks first; so does a
// caller whose line needs work before the call (a property read).
bool slot_prints(int slot);

}  // namespace zu::log

namespace zu {

// A text argument as a log line shows it: "(null)" for NULL, which the
// format's %s must not be given.
inline const char *shown(const char *text) { return text != nullptr ? text : "(null)"; }

}  // namespace zu
