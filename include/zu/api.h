/* Export and linkage markers shared by every public libzu header. */
#ifndef ZU_API_H
#define ZU_API_H

#define ZU_API __attribute__((visibility("default")))

#ifdef __cplusplus
#define ZU_BEGIN_DECLS extern "C" {
#define ZU_END_DECLS }
#else
#define ZU_BEGIN_DECLS
#define ZU_END_DECLS
#endif

#define ZU_PRINTF(fmt_index, first_arg) __attribute__((format(printf, fmt_index, first_arg)))

#endif
