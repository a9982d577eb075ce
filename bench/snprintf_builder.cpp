/*
 * Turns one zu_msg record into its line of text, cut to the caller's buffer. The type picks a
 * switch case, whose single snprintf writes the prefix and then the fields in wire order, numbers
 * bare and most texts in double quotes. Types of the same wire form share a case and are read
 * through one body member, whichever type the record has. For types with address lists the
 * snprintf must come first, because the list step finds its place by the terminator already in the
 * buffer. Only the arguments are used, so no state is kept between calls.
 */
#include "snprintf_builder.h"

#include <cstdio>
#include <cstring>

namespace zu::bench {
namespace {

// Stands in for a null text field, since passing null to %s is undefined; a missing text inside
// quotes thus comes out as "" and the field count of the line stays the same.
const char *text(const char *s) { return s ? s : ""; }

// Adds the entries of both lists behind the text already in buf, the whole first list before the
// second, each as a comma and a quoted text. Entries "a","b" and "c" with counts 2 and 1 give
// ,"a","b","c", so only the counts written earlier in the line tell where the second list begins.
// buf must hold a terminated string unless size is 0.
void append_lists(char *buf, unsigned int size, uint32_t count1, char *const *list1, uint32_t count2,
                  char *const *list2) {
  // With size 0 the caller's snprintf wrote nothing, not even a terminator, so the strlen below
  // would read bytes that were never set.
  if (size == 0) return;
  // At most ten entries are read from each list, whatever the record says. The count printed
  // earlier in the line is not capped: a count of 12 is printed as 12 but followed by ten entries.
  const uint32_t counts[2] = {count1 < 10 ? count1 : 10, count2 < 10 ? count2 : 10};
  char *const *lists[2] = {list1, list2};
  for (int l = 0; l < 2; ++l) {
    for (uint32_t i = 0; i < counts[l]; ++i) {
      size_t used = strlen(buf);
      // The buffer is full when only the terminator's byte is left, for example used 15 of size
      // 16. Returning leaves both loops, so nothing of the second list follows a cut first one.
      if (used + 1 >= size) return;
      // An entry that does not fit whole is cut and terminated here; the next round then finds the
      // buffer full.
      snprintf(buf + used, size - used, ",\"%s\"", text(lists[l][i]));
    }
  }
}

}  // namespace

// Refusal returns 0 and leaves buf untouched. The bench compares whole buffers, including the
// filler behind the terminator, so a change here must not write past the end of the text, for
// instance by clearing the buffer first.
int snprintf_build(const zu_msg *msg, char *buf, unsigned int size) {
  // CMD_IMSCFG lies within the accepted range and has no case below, so without this test it would
  // reach the default and be written as an "ok" line.
  if (!msg || !buf || msg->type > RSP_RESET || msg->type == CMD_IMSCFG) return 0;
  const char *prefix = text(msg->prefix);
  const auto &b = msg->body;
  switch (msg->type) {
    case IND_DISCONNECT:
      snprintf(buf, size, "%s%u,\"%s\",%u,%u,%u", prefix, b.ind_disconnect.p1, text(b.ind_disconnect.p2),
               b.ind_disconnect.p3, b.ind_disconnect.p4, b.ind_disconnect.p5);
      break;
    case IND_OOS:
    case IND_DPDINTVL:
    case IND_DETACH:
    case CMD_DETACH:
    case CMD_RTIMERSET:
    case RSP_ATTACH:
    case RSP_HOL:
    case RSP_DETACH:
    case RSP_RTIMERSET:
      snprintf(buf, size, "%s%u,\"%s\",%u,%u", prefix, b.ind_oos.p1, text(b.ind_oos.p2), b.ind_oos.p3,
               b.ind_oos.p4);
      break;
    case IND_PCSCF:
    case IND_DNS:
      snprintf(buf, size, "%s%u,\"%s\",%u,%u,%u", prefix, b.ind_pcscf.p1, text(b.ind_pcscf.p2), b.ind_pcscf.p3,
               b.ind_pcscf.list1_count, b.ind_pcscf.list2_count);
      // The list counts are the last two numbers of the text just written, and the entries go
      // directly behind them.
      append_lists(buf, size, b.ind_pcscf.list1_count, b.ind_pcscf.list1, b.ind_pcscf.list2_count,
                   b.ind_pcscf.list2);
      break;
    case IND_WDRVKEEPALIVE:
      snprintf(buf, size, "%s%u,%u,%u,\"%s\",%u,\"%s\",%u", prefix, b.ind_wdrvkeepalive.p1,
               b.ind_wdrvkeepalive.p2, b.ind_wdrvkeepalive.p3, text(b.ind_wdrvkeepalive.p4),
               b.ind_wdrvkeepalive.p5, text(b.ind_wdrvkeepalive.p6), b.ind_wdrvkeepalive.p7);
      break;
    case IND_RTIMERRESET:
    case CMD_RTIMERGET:
      snprintf(buf, size, "%s%u,\"%s\",%u", prefix, b.ind_rtimerreset.p1, text(b.ind_rtimerreset.p2),
               b.ind_rtimerreset.p3);
      break;
    case IND_IKEDECRYPTADD:
    case IND_IKEDECRYPTDEL:
    case IND_ESPDECRYPTADD:
    case IND_ESPDECRYPTDEL:
    case CMD_IPSECIKEDECRYPTADD:
    case CMD_IPSECIKEDECRYPTDEL:
    case CMD_IPSECESPDECRYPTADD:
    case CMD_IPSECESPDECRYPTDEL:
      // The parameter text is a single string here, written as it stands and without quotes.
      snprintf(buf, size, "%s%s", prefix, text(b.ind_ikedecryptadd.text));
      break;
    case IND_ATTACH:
    case IND_HOL:
      // p4 decides which form of the tail is valid: nonzero means two numbers, the last one
      // signed, and zero means three texts and two numbers. Reading the other form would take
      // numbers for string pointers. With p1 1, p2 ims, p3 0, p4 5, p5 2 and p6 -1 the prefix is
      // followed by 1,"ims",0,5,2,-1.
      if (b.ind_attach.p4 != 0) {
        snprintf(buf, size, "%s%u,\"%s\",%u,%u,%u,%d", prefix, b.ind_attach.p1, text(b.ind_attach.p2),
                 b.ind_attach.p3, b.ind_attach.p4, b.ind_attach.tail.p4_nonzero.p5,
                 b.ind_attach.tail.p4_nonzero.p6);
      } else {
        snprintf(buf, size, "%s%u,\"%s\",%u,%u,\"%s\",\"%s\",\"%s\",%u,%u", prefix, b.ind_attach.p1,
                 text(b.ind_attach.p2), b.ind_attach.p3, 0u, text(b.ind_attach.tail.p4_zero.p5),
                 text(b.ind_attach.tail.p4_zero.p6), text(b.ind_attach.tail.p4_zero.p7),
                 b.ind_attach.tail.p4_zero.p8, b.ind_attach.tail.p4_zero.p9);
      }
      break;
    case CMD_ATTACH:
      snprintf(buf, size, "%s%u,\"%s\",%u,\"%s\",%u,%u,%u,%u", prefix, b.cmd_attach.p1, text(b.cmd_attach.p2),
               b.cmd_attach.p3, text(b.cmd_attach.p4), b.cmd_attach.p5, b.cmd_attach.p6, b.cmd_attach.p7,
               b.cmd_attach.p8);
      break;
    case CMD_HOL:
      // The CMD_ATTACH form with two more texts at the end, read through the same cmd_attach
      // member.
      snprintf(buf, size, "%s%u,\"%s\",%u,\"%s\",%u,%u,%u,%u,\"%s\",\"%s\"", prefix, b.cmd_attach.p1,
               text(b.cmd_attach.p2), b.cmd_attach.p3, text(b.cmd_attach.p4), b.cmd_attach.p5, b.cmd_attach.p6,
               b.cmd_attach.p7, b.cmd_attach.p8, text(b.cmd_attach.p9), text(b.cmd_attach.p10));
      break;
    case CMD_IPSECEAUTH:
      // No number leads this line: the first quote follows the prefix directly.
      snprintf(buf, size, "%s\"%s\",\"%s\",\"%s\"", prefix, text(b.cmd_ipseceauth.p1), text(b.cmd_ipseceauth.p2),
               text(b.cmd_ipseceauth.p3));
      break;
    case CMD_IPSECATTACH:
      snprintf(buf, size, "%s%u,%u,%u,%u,\"%s\",\"%s\",%u", prefix, b.cmd_ipsecattach.p1, b.cmd_ipsecattach.p2,
               b.cmd_ipsecattach.p3, b.cmd_ipsecattach.p4, text(b.cmd_ipsecattach.p5), text(b.cmd_ipsecattach.p6),
               b.cmd_ipsecattach.p7);
      break;
    case CMD_IPSECDETACH:
      snprintf(buf, size, "%s%u,%u,%u,%u", prefix, b.cmd_ipsecdetach.p1, b.cmd_ipsecdetach.p2, b.cmd_ipsecdetach.p3,
               b.cmd_ipsecdetach.p4);
      break;
    case CMD_IPSECPCSCF:
    case CMD_IPSECRESTORE:
    case CMD_IPSECDNS:
    case RSP_QUERYPCSCF:
      // Unlike IND_PCSCF and IND_DNS, this form has a second number where they have a text, but
      // the counts again stand last, before the entries.
      snprintf(buf, size, "%s%u,%u,%u,%u", prefix, b.cmd_ipsecpcscf.p1, b.cmd_ipsecpcscf.p2,
               b.cmd_ipsecpcscf.list1_count, b.cmd_ipsecpcscf.list2_count);
      append_lists(buf, size, b.cmd_ipsecpcscf.list1_count, b.cmd_ipsecpcscf.list1, b.cmd_ipsecpcscf.list2_count,
                   b.cmd_ipsecpcscf.list2);
      break;
    case CMD_IPSECOOS:
    case CMD_IPSECDPD:
    case CMD_IPSECDPDINTVL:
      snprintf(buf, size, "%s%u,%u,%u", prefix, b.cmd_ipsecoos.p1, b.cmd_ipsecoos.p2, b.cmd_ipsecoos.p3);
      break;
    case CMD_IPSECKEEPALIVE:
      // One more leading number than IND_WDRVKEEPALIVE, so the texts are p5 and p7 here and p4 and
      // p6 there.
      snprintf(buf, size, "%s%u,%u,%u,%u,\"%s\",%u,\"%s\",%u", prefix, b.cmd_ipseckeepalive.p1,
               b.cmd_ipseckeepalive.p2, b.cmd_ipseckeepalive.p3, b.cmd_ipseckeepalive.p4,
               text(b.cmd_ipseckeepalive.p5), b.cmd_ipseckeepalive.p6, text(b.cmd_ipseckeepalive.p7),
               b.cmd_ipseckeepalive.p8);
      break;
    case CMD_DPD:
    case CMD_ESPFLUSH:
    case CMD_QUERYPCSCF:
    case RSP_SIMIMSI:
    case RSP_SIMIMEI:
    case RSP_SIMIMPI:
    case RSP_SIMPLMN:
    case RSP_SIMMCC:
    case RSP_SIMMNC:
    case RSP_SIM:
    case RSP_WIFIIF:
    case RSP_WIFIAPMAC:
    case RSP_WIFISSID:
    case RSP_WIFIADDRV4:
    case RSP_WIFIADDRV6:
    case RSP_WIFI:
    case RSP_WIFIEN:
    case RSP_SBP:
    case RSP_HPLMN:
    case RSP_OPLMN:
    case RSP_EPDGIDTFR:
    case RSP_EPDGIDTFREM:
    case RSP_SELECTINFO:
    case RSP_SELECTINFOEM:
    case RSP_NWSTATE:
    case RSP_STATUSGET:
      snprintf(buf, size, "%s%u,%u", prefix, b.cmd_dpd.p1, b.cmd_dpd.p2);
      break;
    case CMD_EMGET:
    case CMD_SIMIMSI:
    case CMD_SIMIMEI:
    case CMD_SIMIMPI:
    case CMD_SIMPLMN:
    case CMD_SIMMCC:
    case CMD_SIMMNC:
    case CMD_WIFIIF:
    case CMD_WIFIAPMAC:
    case CMD_WIFISSID:
    case CMD_WIFIADDRV4:
    case CMD_WIFIADDRV6:
    case CMD_HPLMN:
    case CMD_OPLMN:
      snprintf(buf, size, "%s%u,\"%s\"", prefix, b.cmd_emget.p1, text(b.cmd_emget.p2));
      break;
    case CMD_EMSET:
    case CMD_SIMEAUTH:
    case RSP_EMGET:
      snprintf(buf, size, "%s%u,\"%s\",\"%s\"", prefix, b.cmd_emset.p1, text(b.cmd_emset.p2), text(b.cmd_emset.p3));
      break;
    case CMD_SIM:
      snprintf(buf, size, "%s%u,\"%s\",\"%s\",\"%s\",\"%s\",%u", prefix, b.cmd_sim.p1, text(b.cmd_sim.p2),
               text(b.cmd_sim.p3), text(b.cmd_sim.p4), text(b.cmd_sim.p5), b.cmd_sim.p6);
      break;
    case CMD_WIFI:
      snprintf(buf, size, "%s%u,\"%s\",\"%s\",\"%s\",\"%s\",\"%s\"", prefix, b.cmd_wifi.p1, text(b.cmd_wifi.p2),
               text(b.cmd_wifi.p3), text(b.cmd_wifi.p4), text(b.cmd_wifi.p5), text(b.cmd_wifi.p6));
      break;
    case CMD_WIFINATT:
      snprintf(buf, size, "%s%u,%u,\"%s\",%u,\"%s\",%u,%u", prefix, b.cmd_wifinatt.p1, b.cmd_wifinatt.p2,
               text(b.cmd_wifinatt.p3), b.cmd_wifinatt.p4, text(b.cmd_wifinatt.p5), b.cmd_wifinatt.p6,
               b.cmd_wifinatt.p7);
      break;
    case CMD_WIFIEN:
      snprintf(buf, size, "%s%u,%u,%u", prefix, b.cmd_wifien.p1, b.cmd_wifien.p2, b.cmd_wifien.p3);
      break;
    case CMD_SBP:
      snprintf(buf, size, "%s%u,%u,\"%s\",\"%s\"", prefix, b.cmd_sbp.p1, b.cmd_sbp.p2, text(b.cmd_sbp.p3),
               text(b.cmd_sbp.p4));
      break;
    case CMD_EPDGIDTFR:
    case CMD_EPDGIDTFREM:
    case CMD_SELECTINFO:
    case CMD_SELECTINFOEM:
      snprintf(buf, size, "%s%u,%u,\"%s\"", prefix, b.cmd_epdgidtfr.p1, b.cmd_epdgidtfr.p2,
               text(b.cmd_epdgidtfr.p3));
      break;
    case CMD_NWSTATE:
      snprintf(buf, size, "%s%u,%u,\"%s\",\"%s\",%u", prefix, b.cmd_nwstate.p1, b.cmd_nwstate.p2,
               text(b.cmd_nwstate.p3), text(b.cmd_nwstate.p4), b.cmd_nwstate.p5);
      break;
    case CMD_STATUSGET:
      snprintf(buf, size, "%s%u", prefix, b.cmd_statusget.p1);
      break;
    case CMD_RESET:
    case RSP_IMSCFG:
    case RSP_RESET:
      // The prefix is the whole line; no body field is read.
      snprintf(buf, size, "%s", prefix);
      break;
    case RSP_DPD:
    case RSP_WIFINATT:
    case RSP_ESPFLUSH:
      snprintf(buf, size, "%s%u,%u,%u", prefix, b.cmd_ipsecoos.p1, b.cmd_ipsecoos.p2, b.cmd_ipsecoos.p3);
      break;
    case RSP_IPSECEAUTH:
      // Shares the body member of RSP_SIMEAUTH but leaves out p1, so the line starts with p2: p2
      // 1, p3 0 and p4 ab give 1,0,"ab".
      snprintf(buf, size, "%s%u,%u,\"%s\"", prefix, b.rsp_simeauth.p2, b.rsp_simeauth.p3, text(b.rsp_simeauth.p4));
      break;
    case RSP_EMSET:
      // The last field is signed: -1 is written as -1, where %u would give 4294967295.
      // RSP_RTIMERGET ends the same way.
      snprintf(buf, size, "%s%u,\"%s\",%d", prefix, b.rsp_emset.p1, text(b.rsp_emset.p2), b.rsp_emset.p3);
      break;
    case RSP_SIMEAUTH:
      snprintf(buf, size, "%s%u,%u,%u,\"%s\"", prefix, b.rsp_simeauth.p1, b.rsp_simeauth.p2, b.rsp_simeauth.p3,
               text(b.rsp_simeauth.p4));
      break;
    case RSP_RTIMERGET:
      snprintf(buf, size, "%s%u,\"%s\",%u,%d", prefix, b.rsp_rtimerget.p1, text(b.rsp_rtimerget.p2),
               b.rsp_rtimerget.p3, b.rsp_rtimerget.p4);
      break;
    // Any accepted type without a case of its own also lands here, so a new type needs a case
    // above or it is written as "ok".
    default:  // the "ok" replies 70 to 82
      snprintf(buf, size, "%sok", prefix);
      break;
  }
  // Reports that the type was built, not that the line fitted: snprintf's results are dropped, so
  // a cut line and a size of 0 also return 1.
  return 1;
}

}  // namespace zu::bench
