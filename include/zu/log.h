/**
 * @file
 * Log output: four print slots, a run-time level, and the registry that tags
 * a thread's lines with "[PS<first>:<second>]". Every line goes to the Android
 * log through the function a slot holds at the moment of the call.
 */
#ifndef ZU_LOG_H
#define ZU_LOG_H

#include <stdint.h>

#include "zu/api.h"
#include "zu/thread.h"

ZU_BEGIN_DECLS

/** @defgroup zu_log print slots and log level
 * @{ */

/** A print slot's function: priority and tag go to the Android log unchanged;
 * the line is sub-tag, optional thread tag (tag_flag 1), then fmt applied to
 * its arguments, cut at ZU_LOG_LINE_MAX characters; the line reaches the
 * Android log whole (__android_log_write). Returns the Android log's result. */
typedef int (*zu_print_fn)(int priority, const char *tag, const char *subtag, int tag_flag,
                           const char *fmt, ...) ZU_PRINTF(5, 6);

/** Slots 0 to 3: 0 must be seen, 1 ordinary events, 2 tracing, 3 extra detail.
 * Each slot is one word; read it once per call (ZU_LOG does). */
ZU_API extern zu_print_fn zu_print_lv[4];
/** The last level given to zu_log_switch_lv; 1 at load time. */
ZU_API extern uint32_t g_log_level;

/** The Android log tag of every libzu line. */
#define ZU_LOG_TAG "[duri_va]"

/** The most characters a printed line holds (sub-tag, thread tag and
 * message); the print function's buffer is one byte more. */
#define ZU_LOG_LINE_MAX 2047

/** Android log priorities used by the library.
 * @{ */
#define ZU_LOG_DEBUG 3
#define ZU_LOG_INFO 4
#define ZU_LOG_WARN 5
#define ZU_LOG_ERROR 6
/** @} */

/** One log call on slot (0 to 3) under ZU_LOG_TAG, e.g.
 * ZU_LOG(1, ZU_LOG_INFO, "[SKT]", 1, "connected fd:%d", fd). */
#define ZU_LOG(slot, priority, subtag, tag_flag, ...) \
  (__atomic_load_n(&zu_print_lv[(slot)], __ATOMIC_RELAXED)((priority), ZU_LOG_TAG, (subtag), (tag_flag), __VA_ARGS__))

/** Makes all four slots print; g_log_level is left as it is. */
ZU_API void zu_log_enable(void);
/** Silences all four slots; g_log_level is left as it is. */
ZU_API void zu_log_disable(void);
/** Sets g_log_level and makes slots 0 to level print and the rest silent
 * (level 3 and above: all four). Does nothing when level equals g_log_level. */
ZU_API void zu_log_switch_lv(uint32_t level);

/** @} */

/** @defgroup zu_log_tag thread tags
 * @{ */

/** Creates the thread tag registry with room for capacity threads, once per
 * process; later calls do nothing. Without memory for it the registry stays
 * absent (a later call may try again). Without it no line carries a thread tag. */
ZU_API void zu_log_init(uint32_t capacity);
/** Tags the lines that thread logs with tag flag 1 with "[PS<first>:<second>]".
 * The handle is compared with thrd_current() of the logging thread; it is not
 * checked otherwise. Returns the index taken, the lowest free one (0 to
 * capacity - 1), or -1 when the registry is absent or full. */
ZU_API int zu_log_register_id(thrd_t thread, uint32_t first, uint32_t second);
/** Frees the registry entry at index, as returned by zu_log_register_id.
 * 1 when it was in use and is now free; 0 when it was free, when index is
 * outside the table, or when the registry is absent. */
ZU_API int zu_log_unregister_id(int index);

/** @} */

ZU_END_DECLS

#endif
