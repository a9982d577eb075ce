// The library's own log call: ZU_LOG of zu/log.h, except that errno is the
// same after the line as before it, whatever function the slot holds. A call
// that fails with errno set logs the failure and still returns that errno.
// Every library file that logs includes this header instead of zu/log.h; it
// also says how a line shows a text argument that may be NULL.
#pragma once

#include <cerrno>

#include "zu/log.h"

#undef ZU_LOG
#define ZU_LOG(slot, priority, subtag, tag_flag, ...)                                   \
  __extension__({                                                                       \
    const int zu_saved_errno_ = errno;                                                  \
    const int zu_result_ = __atomic_load_n(&zu_print_lv[(slot)], __ATOMIC_RELAXED)(     \
        (priority), ZU_LOG_TAG, (subtag), (tag_flag), __VA_ARGS__);                     \
    errno = zu_saved_errno_;                                                            \
    zu_result_;                                                                         \
  })

namespace zu {

// A text argument as a log line shows it: "(null)" for NULL, which the
// format's %s must not be given.
inline const char *shown(const char *text) { return text != nullptr ? text : "(null)"; }

}  // namespace zu
