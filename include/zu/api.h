/** @file
 * Export and linkage markers shared by every public libzu header.
 */
#ifndef ZU_API_H
#define ZU_API_H

/** @defgroup zu_api export and linkage markers
 * @{ */

/** Marks a function or data object that the library exports. */
#define ZU_API __attribute__((visibility("default")))

/** @def ZU_BEGIN_DECLS
 * Opens the C linkage block of a header (extern "C" in C++). */
/** @def ZU_END_DECLS
 * Closes the block ZU_BEGIN_DECLS opened. */
#ifdef __cplusplus
#define ZU_BEGIN_DECLS extern "C" {
#define ZU_END_DECLS }
#else
#define ZU_BEGIN_DECLS
#define ZU_END_DECLS
#endif

/** Marks a function taking a printf format as its argument fmt_index, checked
 * against the arguments from first_arg on. */
#define ZU_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

/** @} */

#endif
