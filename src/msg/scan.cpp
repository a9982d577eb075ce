// The exported parameter scanners.
#include "msg/scan.h"

#include "zu/msg.h"

extern "C" {

// Gives the inline scanners C linkage; each call returns where the next parameter begins, or NULL,
// so a caller walks a parameter list by passing one result in as the next cursor.
ZU_API char *zu_str_get_next_uint32(char *cursor, uint32_t *out) { return zu::msg::scan_u32(cursor, out); }

ZU_API char *zu_str_get_next_int32(char *cursor, int32_t *out) { return zu::msg::scan_i32(cursor, out); }

ZU_API char *zu_str_get_next_uint16(char *cursor, uint16_t *out) { return zu::msg::scan_u16(cursor, out); }

ZU_API char *zu_str_get_next_bool(char *cursor, uint8_t *out) { return zu::msg::scan_flag(cursor, out); }

ZU_API char *zu_str_get_next_strptr(char *cursor, char **out) { return zu::msg::scan_text(cursor, out); }

}  // extern "C"
