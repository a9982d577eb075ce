/**
 * @file
 * Message protocol: the message types, the zu_msg record, the parameter
 * scanners, the line parser and builder, masked printing and the internal
 * messages. A line is a prefix ("+zudisconnect:", "zuattach=", "zuattach:")
 * followed by comma-separated parameters.
 * Records use the platform's natural C layout (no packing, the compiler's own
 * alignment), the same with every C compiler of an ABI.
 */
#ifndef ZU_MSG_H
#define ZU_MSG_H

#include <stdint.h>

#include "zu/api.h"

ZU_BEGIN_DECLS

/** @defgroup zu_msg_record message types and records
 * @{ */

/** Message types: 0-13 indications, 14-64 commands, 65-115 responses,
 * 116-121 internal. Numbers from 122 on are no type ("UNKNOWN"). */
typedef enum zu_msg_type {
  IND_DISCONNECT = 0,
  IND_OOS = 1,
  IND_PCSCF = 2,
  IND_DNS = 3,
  IND_DPDINTVL = 4,
  IND_WDRVKEEPALIVE = 5,
  IND_RTIMERRESET = 6,
  IND_IKEDECRYPTADD = 7,
  IND_IKEDECRYPTDEL = 8,
  IND_ESPDECRYPTADD = 9,
  IND_ESPDECRYPTDEL = 10,
  IND_ATTACH = 11,
  IND_HOL = 12,
  IND_DETACH = 13,
  CMD_ATTACH = 14,
  CMD_HOL = 15,
  CMD_DETACH = 16,
  CMD_DPD = 17,
  CMD_IPSECEAUTH = 18,
  CMD_IPSECATTACH = 19,
  CMD_IPSECDETACH = 20,
  CMD_IPSECPCSCF = 21,
  CMD_IPSECRESTORE = 22,
  CMD_IPSECDNS = 23,
  CMD_IPSECOOS = 24,
  CMD_IPSECKEEPALIVE = 25,
  CMD_IPSECDPD = 26,
  CMD_IPSECDPDINTVL = 27,
  CMD_IPSECIKEDECRYPTADD = 28,
  CMD_IPSECIKEDECRYPTDEL = 29,
  CMD_IPSECESPDECRYPTADD = 30,
  CMD_IPSECESPDECRYPTDEL = 31,
  CMD_EMGET = 32,
  CMD_EMSET = 33,
  CMD_SIMEAUTH = 34,
  CMD_SIMIMSI = 35,
  CMD_SIMIMEI = 36,
  CMD_SIMIMPI = 37,
  CMD_SIMPLMN = 38,
  CMD_SIMMCC = 39,
  CMD_SIMMNC = 40,
  CMD_SIM = 41,
  CMD_WIFIIF = 42,
  CMD_WIFIAPMAC = 43,
  CMD_WIFISSID = 44,
  CMD_WIFIADDRV4 = 45,
  CMD_WIFIADDRV6 = 46,
  CMD_WIFI = 47,
  CMD_WIFINATT = 48,
  CMD_WIFIEN = 49,
  CMD_SBP = 50,
  CMD_ESPFLUSH = 51,
  CMD_HPLMN = 52,
  CMD_OPLMN = 53,
  CMD_EPDGIDTFR = 54,
  CMD_EPDGIDTFREM = 55,
  CMD_SELECTINFO = 56,
  CMD_SELECTINFOEM = 57,
  CMD_NWSTATE = 58,
  CMD_QUERYPCSCF = 59,
  CMD_RTIMERGET = 60,
  CMD_RTIMERSET = 61,
  CMD_STATUSGET = 62,
  CMD_IMSCFG = 63,
  CMD_RESET = 64,
  RSP_ATTACH = 65,
  RSP_HOL = 66,
  RSP_DETACH = 67,
  RSP_DPD = 68,
  RSP_IPSECEAUTH = 69,
  RSP_IPSECATTACH = 70,
  RSP_IPSECDETACH = 71,
  RSP_IPSECPCSCF = 72,
  RSP_IPSECRESTORE = 73,
  RSP_IPSECDNS = 74,
  RSP_IPSECOOS = 75,
  RSP_IPSECKEEPALIVE = 76,
  RSP_IPSECDPD = 77,
  RSP_IPSECDPDINTVL = 78,
  RSP_IPSECIKEDECRYPTADD = 79,
  RSP_IPSECIKEDECRYPTDEL = 80,
  RSP_IPSECESPDECRYPTADD = 81,
  RSP_IPSECESPDECRYPTDEL = 82,
  RSP_EMGET = 83,
  RSP_EMSET = 84,
  RSP_SIMEAUTH = 85,
  RSP_SIMIMSI = 86,
  RSP_SIMIMEI = 87,
  RSP_SIMIMPI = 88,
  RSP_SIMPLMN = 89,
  RSP_SIMMCC = 90,
  RSP_SIMMNC = 91,
  RSP_SIM = 92,
  RSP_WIFIIF = 93,
  RSP_WIFIAPMAC = 94,
  RSP_WIFISSID = 95,
  RSP_WIFIADDRV4 = 96,
  RSP_WIFIADDRV6 = 97,
  RSP_WIFI = 98,
  RSP_WIFINATT = 99,
  RSP_WIFIEN = 100,
  RSP_SBP = 101,
  RSP_ESPFLUSH = 102,
  RSP_HPLMN = 103,
  RSP_OPLMN = 104,
  RSP_EPDGIDTFR = 105,
  RSP_EPDGIDTFREM = 106,
  RSP_SELECTINFO = 107,
  RSP_SELECTINFOEM = 108,
  RSP_NWSTATE = 109,
  RSP_QUERYPCSCF = 110,
  RSP_RTIMERGET = 111,
  RSP_RTIMERSET = 112,
  RSP_STATUSGET = 113,
  RSP_IMSCFG = 114,
  RSP_RESET = 115,
  INTERNAL_NEXT_EPDG = 116,
  INTERNAL_ATTACH_TO = 117,
  INTERNAL_DETACH_TO = 118,
  INTERNAL_UNLOCK = 119,
  INTERNAL_PDN_DETACH = 120,
  INTERNAL_WIFI_NATT = 121,
} zu_msg_type;

/** Room of each of the two text lists of the list types. */
#define ZU_MSG_LIST_MAX 10

/**
 * One message. type, prefix and params form the header; the body holds the
 * decoded parameters. Every type's field list starts at the same place, so
 * p1 of any type lies at the start of body. Body members are named after a
 * type that uses them; the comment before each lists every type that does.
 * Text fields point into params (or into caller memory in a record the caller
 * filled) and are never freed on their own. Types 64, 70-82, 114 and 115 have
 * no fields; the replies 70-82 ("ipsecattach:ok") keep the text they carried
 * in params.
 */
typedef struct zu_msg {
  uint32_t type;  /**< a zu_msg_type value, or any other number */
  char *prefix;   /**< owned: the line prefix made from type, or NULL without memory */
  char *params;   /**< owned: copy of the parameter text, or NULL */
  union {
    /** IND_DISCONNECT */
    struct { uint32_t p1; char *p2; uint32_t p3, p4, p5; } ind_disconnect;
    /** IND_OOS, IND_DPDINTVL, IND_DETACH, CMD_DETACH, CMD_RTIMERSET,
     * RSP_ATTACH, RSP_HOL, RSP_DETACH, RSP_RTIMERSET */
    struct { uint32_t p1; char *p2; uint32_t p3, p4; } ind_oos;
    /** IND_PCSCF, IND_DNS. The counts are kept as sent, also above
     * ZU_MSG_LIST_MAX; only the first ZU_MSG_LIST_MAX entries are stored, so a
     * loop over a list stops at the smaller of its count and ZU_MSG_LIST_MAX. */
    struct {
      uint32_t p1; char *p2; uint32_t p3;
      uint32_t list1_count, list2_count;
      char *list1[ZU_MSG_LIST_MAX], *list2[ZU_MSG_LIST_MAX];
    } ind_pcscf;
    /** IND_WDRVKEEPALIVE */
    struct { uint32_t p1, p2, p3; char *p4; uint16_t p5; char *p6; uint16_t p7; } ind_wdrvkeepalive;
    /** IND_RTIMERRESET, CMD_RTIMERGET */
    struct { uint32_t p1; char *p2; uint32_t p3; } ind_rtimerreset;
    /** IND_IKEDECRYPTADD, IND_IKEDECRYPTDEL, IND_ESPDECRYPTADD, IND_ESPDECRYPTDEL,
     * CMD_IPSECIKEDECRYPTADD, CMD_IPSECIKEDECRYPTDEL, CMD_IPSECESPDECRYPTADD,
     * CMD_IPSECESPDECRYPTDEL: the whole parameter text, uncut (= params) */
    struct { char *text; } ind_ikedecryptadd;
    /** IND_ATTACH, IND_HOL: p4 chooses the tail */
    struct {
      uint32_t p1; char *p2; uint32_t p3, p4;
      union {
        struct { uint32_t p5; int32_t p6; } p4_nonzero;
        struct { char *p5, *p6, *p7; uint32_t p8, p9; } p4_zero;
      } tail;
    } ind_attach;
    /** CMD_ATTACH (p1-p8), CMD_HOL (p1-p10) */
    struct { uint32_t p1; char *p2; uint32_t p3; char *p4; uint32_t p5, p6, p7, p8; char *p9, *p10; } cmd_attach;
    /** CMD_DPD, CMD_ESPFLUSH, CMD_QUERYPCSCF, RSP_SIMIMSI, RSP_SIMIMEI, RSP_SIMIMPI,
     * RSP_SIMPLMN, RSP_SIMMCC, RSP_SIMMNC, RSP_SIM, RSP_WIFIIF, RSP_WIFIAPMAC,
     * RSP_WIFISSID, RSP_WIFIADDRV4, RSP_WIFIADDRV6, RSP_WIFI, RSP_WIFIEN, RSP_SBP,
     * RSP_HPLMN, RSP_OPLMN, RSP_EPDGIDTFR, RSP_EPDGIDTFREM, RSP_SELECTINFO,
     * RSP_SELECTINFOEM, RSP_NWSTATE, RSP_STATUSGET */
    struct { uint32_t p1, p2; } cmd_dpd;
    /** CMD_IPSECEAUTH */
    struct { char *p1, *p2, *p3; } cmd_ipseceauth;
    /** CMD_IPSECATTACH */
    struct { uint32_t p1, p2, p3, p4; char *p5, *p6; uint32_t p7; } cmd_ipsecattach;
    /** CMD_IPSECDETACH */
    struct { uint32_t p1, p2, p3, p4; } cmd_ipsecdetach;
    /** CMD_IPSECPCSCF, CMD_IPSECRESTORE, CMD_IPSECDNS, RSP_QUERYPCSCF; counts
     * and lists as in ind_pcscf */
    struct {
      uint32_t p1, p2;
      uint32_t list1_count, list2_count;
      char *list1[ZU_MSG_LIST_MAX], *list2[ZU_MSG_LIST_MAX];
    } cmd_ipsecpcscf;
    /** CMD_IPSECOOS, CMD_IPSECDPD, CMD_IPSECDPDINTVL, RSP_DPD, RSP_WIFINATT, RSP_ESPFLUSH */
    struct { uint32_t p1, p2, p3; } cmd_ipsecoos;
    /** CMD_IPSECKEEPALIVE */
    struct { uint32_t p1, p2, p3, p4; char *p5; uint16_t p6; char *p7; uint16_t p8; } cmd_ipseckeepalive;
    /** CMD_EMGET, CMD_SIMIMSI, CMD_SIMIMEI, CMD_SIMIMPI, CMD_SIMPLMN, CMD_SIMMCC,
     * CMD_SIMMNC, CMD_WIFIIF, CMD_WIFIAPMAC, CMD_WIFISSID, CMD_WIFIADDRV4,
     * CMD_WIFIADDRV6, CMD_HPLMN, CMD_OPLMN */
    struct { uint32_t p1; char *p2; } cmd_emget;
    /** CMD_EMSET, CMD_SIMEAUTH, RSP_EMGET */
    struct { uint32_t p1; char *p2, *p3; } cmd_emset;
    /** CMD_SIM */
    struct { uint32_t p1; char *p2, *p3, *p4, *p5; uint32_t p6; } cmd_sim;
    /** CMD_WIFI */
    struct { uint32_t p1; char *p2, *p3, *p4, *p5, *p6; } cmd_wifi;
    /** CMD_WIFINATT */
    struct { uint32_t p1, p2; char *p3; uint16_t p4; char *p5; uint16_t p6; uint32_t p7; } cmd_wifinatt;
    /** CMD_WIFIEN (p2 is 0 or 1) */
    struct { uint32_t p1; uint8_t p2; uint32_t p3; } cmd_wifien;
    /** CMD_SBP */
    struct { uint32_t p1, p2; char *p3, *p4; } cmd_sbp;
    /** CMD_EPDGIDTFR, CMD_EPDGIDTFREM, CMD_SELECTINFO, CMD_SELECTINFOEM */
    struct { uint32_t p1, p2; char *p3; } cmd_epdgidtfr;
    /** CMD_NWSTATE (p2 and p5 are 0 or 1) */
    struct { uint32_t p1; uint8_t p2; char *p3, *p4; uint8_t p5; } cmd_nwstate;
    /** CMD_STATUSGET */
    struct { uint32_t p1; } cmd_statusget;
    /** CMD_IMSCFG (p2-p7 are 0 or 1) */
    struct { uint32_t p1; uint8_t p2, p3, p4, p5, p6, p7; } cmd_imscfg;
    /** RSP_EMSET */
    struct { uint32_t p1; char *p2; int32_t p3; } rsp_emset;
    /** RSP_SIMEAUTH; RSP_IPSECEAUTH, whose line carries p2-p4 only */
    struct { uint32_t p1, p2, p3; char *p4; } rsp_simeauth;
    /** RSP_RTIMERGET */
    struct { uint32_t p1; char *p2; uint32_t p3; int32_t p4; } rsp_rtimerget;
    /** INTERNAL_NEXT_EPDG (apn = params) */
    struct { uint32_t p1; char *apn; uint32_t p3, p4, p5, p6; } int_next_epdg;
    /** INTERNAL_ATTACH_TO (p2 is the caller's, not owned) */
    struct { uint32_t p1; void *p2; uint32_t p3; } int_attach_to;
    /** INTERNAL_DETACH_TO (p2 is the caller's, not owned) */
    struct { uint32_t p1; void *p2; } int_detach_to;
    /** INTERNAL_UNLOCK (apn = params) */
    struct { uint32_t p1; char *apn; uint32_t p3; } int_unlock;
    /** INTERNAL_PDN_DETACH */
    struct { uint32_t p1; } int_pdn_detach;
    /** INTERNAL_WIFI_NATT (text = params) */
    struct { uint32_t p1; char *text; } int_wifi_natt;
  } body; /**< the decoded parameters: the member of the type's field shape */
} zu_msg;

/** A new record of any type number, zero but for type and prefix (the type's
 * line prefix; its internal name for 116-121; "UNKNOWN" past 121). NULL,
 * logged, errno ENOMEM, when memory is exhausted; when only the copy of the prefix fails,
 * the record is still returned, with prefix NULL. The caller owns it and
 * releases it with zu_msg_free. */
ZU_API zu_msg *zu_msg_create(uint32_t type);
/** Releases *msg with its prefix and params (not what other fields point to)
 * and sets *msg to NULL. Does nothing when msg or *msg is NULL. */
ZU_API void zu_msg_free(zu_msg **msg);

/** @} */

/** @defgroup zu_msg_scan parameter scanners
 * Each reads one parameter at cursor, stores it through out and returns where
 * the next parameter begins, or NULL when none follows; given NULL they
 * return NULL. When a number ends the text, the result points at the
 * terminating NUL, which stands for one more, empty, parameter: the next
 * scanner stores 0 or "" for it and returns NULL. Numbers follow strtoul/strtol with a 32-bit long (base 10);
 * anything up to the next comma after a number is skipped.
 * @{ */

/** Unsigned 32-bit value; NULL cursor or out: NULL, nothing stored. */
ZU_API char *zu_str_get_next_uint32(char *cursor, uint32_t *out);
/** Signed 32-bit value; NULL cursor or out: NULL, nothing stored. */
ZU_API char *zu_str_get_next_int32(char *cursor, int32_t *out);
/** Low 16 bits of an unsigned 32-bit value; a NULL out skips the parameter. */
ZU_API char *zu_str_get_next_uint16(char *cursor, uint16_t *out);
/** 1 for a non-zero number, else 0; a NULL out skips the parameter. */
ZU_API char *zu_str_get_next_bool(char *cursor, uint8_t *out);
/** A text, bare or in '...' or "...", cut in place: *out points into the text
 * (NULL for a NULL cursor). Nothing is allocated. */
ZU_API char *zu_str_get_next_strptr(char *cursor, char **out);

/** @} */

/** @defgroup zu_msg_codec parser and builder
 * @{ */

/** The record of one protocol line (NUL-terminated, without its delimiter);
 * the line is only read. NULL, logged, with errno EINVAL for a NULL line,
 * ENOMEM for exhausted memory, EBADMSG for a line that starts with no
 * keyword and its mark (":" or "="). params is a copy of the text after the prefix, cut in
 * place: the text fields point into it, and the scanners have written a NUL
 * over the comma or closing quote that ends each text, so after the parse
 * params no longer reads as the line's parameter text (only the whole-text
 * types 7-10 and 28-31 keep it uncut). When only the copy of the prefix or of
 * the params fails, the record is still returned with that field NULL
 * (without params, every parameter field stays 0 or NULL). The caller
 * releases the record with zu_msg_free. */
ZU_API zu_msg *zu_msg_parse(const char *line);
/** Writes the line of msg into buf, at most size - 1 characters and a NUL,
 * cutting a longer line. 1 when the line is written, also when it was cut
 * to fit; 0 with buf untouched and errno EINVAL for NULL arguments,
 * CMD_IMSCFG, types above 115, and a record holding a text that its line
 * cannot carry. Every wire type but CMD_IMSCFG is written, the IPsec
 * daemon's commands 18-31 ("ipsecattach=...") too: build them here rather
 * than by hand, so that the same refusal keeps a text from adding
 * parameters to them.
 *
 * Texts are written without escapes: text fields, list entries and the
 * texts of the IND_ATTACH and IND_HOL tail in double quotes, the whole text
 * of types 7-10 and 28-31 bare. A double quote inside a quoted text would
 * end it early and turn the rest into further parameters for the peer; CR
 * or LF would split the line on the modem channel. So the record is refused, whatever
 * size is, when a text written in quotes holds a double quote, CR or LF, or
 * the whole text holds CR or LF (it may hold double quotes). The rule
 * applies to every text, also one the parser read bare or in single quotes,
 * where such characters can stand; list entries past the count are not
 * written, so not checked. */
ZU_API int zu_msg_build(const zu_msg *msg, char *buf, unsigned int size);

/** @} */

/** @defgroup zu_msg_mask masked printing
 * @{ */

/** On a release ("user") build logs line, rebuilt from msg with its sensitive
 * parameters replaced by "***" (for some types a single "***" stands for
 * every parameter from the first sensitive one on), and returns 1. Returns 0
 * without logging on other builds (errno untouched: the caller logs the line)
 * and, with errno EINVAL, for NULL arguments. */
ZU_API int zu_msg_sensitive_print(const zu_msg *msg, const char *line);

/** @} */

/** @defgroup zu_msg_internal internal messages
 * Each returns a new record owned by the caller (zu_msg_free), or NULL when
 * memory is exhausted (errno ENOMEM). A text argument is copied once into params and the
 * text field points to that copy. When only the copy of the prefix or of the
 * text fails, the record is still returned with that field NULL (for the
 * text: params and the text field).
 * @{ */

/** INTERNAL_NEXT_EPDG with p1, apn, p3-p6; NULL, logged, EINVAL for a NULL apn. */
ZU_API zu_msg *zu_msg_int_nextepdg_create(uint32_t p1, const char *apn, uint32_t p3, uint32_t p4,
                                          uint32_t p5, uint32_t p6);
/** INTERNAL_ATTACH_TO with p1, p2 (stored as given, not owned), p3. */
ZU_API zu_msg *zu_msg_int_attachto_create(uint32_t p1, void *p2, uint32_t p3);
/** INTERNAL_DETACH_TO with p1, p2 (stored as given, not owned). */
ZU_API zu_msg *zu_msg_int_detachto_create(uint32_t p1, void *p2);
/** INTERNAL_UNLOCK with p1, apn, p3; NULL, logged, EINVAL for a NULL apn. */
ZU_API zu_msg *zu_msg_int_unlock_create(uint32_t p1, const char *apn, uint32_t p3);
/** INTERNAL_PDN_DETACH with p1. */
ZU_API zu_msg *zu_msg_int_pdn_detach_create(uint32_t p1);
/** INTERNAL_WIFI_NATT with p1 and text; a NULL text is not copied, and
 * params and the text field stay NULL. */
ZU_API zu_msg *zu_msg_int_wifi_natt_create(uint32_t p1, const char *text);
/** CMD_RTIMERSET with p1 = first, p2 = "*INT_ANY*", p3 = 0, p4 = second. */
ZU_API zu_msg *zu_msg_int_retry_timer_set_create(uint32_t first, uint32_t second);

/** @} */

ZU_END_DECLS

#endif
