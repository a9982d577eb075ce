// Internal messages: records for events that never travel on a channel, and
// the ready-made retry-timer command. Each record is made by zu_msg_create,
// so it gets the same prefix and the same warning when memory runs out.
#include <cstring>

#include "log/line_texts.h"
#include "log/own_log.h"
#include "util/refused.h"
#include "zu/msg.h"
#include "zu/util.h"

namespace {

// The record's one copy of text: it is params and the text field at once, so
// zu_msg_free releases it exactly once. A failed copy leaves both NULL.
char *own_text(zu_msg *msg, const char *text) {
  msg->params = text ? strdup(text) : nullptr;
  return msg->params;
}

bool apn_missing(const char *apn, const char *constructor) {
  if (apn) return false;
  zu::refuse();
  ZU_OWN_LOG(0, ZU_LOG_WARN, zu::log::kSubtagMessage, 1, "(WARNING) %s: APN is NULL!", constructor);
  return true;
}

}  // namespace

extern "C" {

ZU_API zu_msg *zu_msg_int_nextepdg_create(uint32_t p1, const char *apn, uint32_t p3, uint32_t p4, uint32_t p5,
                                          uint32_t p6) {
  if (apn_missing(apn, "zu_msg_int_nextepdg_create")) return nullptr;
  zu_msg *msg = zu_msg_create(INTERNAL_NEXT_EPDG);
  if (!msg) return nullptr;
  auto &fields = msg->body.int_next_epdg;
  fields.p1 = p1;
  fields.apn = own_text(msg, apn);
  fields.p3 = p3;
  fields.p4 = p4;
  fields.p5 = p5;
  fields.p6 = p6;
  return msg;
}

ZU_API zu_msg *zu_msg_int_attachto_create(uint32_t p1, void *p2, uint32_t p3) {
  zu_msg *msg = zu_msg_create(INTERNAL_ATTACH_TO);
  if (!msg) return nullptr;
  msg->body.int_attach_to.p1 = p1;
  msg->body.int_attach_to.p2 = p2;
  msg->body.int_attach_to.p3 = p3;
  return msg;
}

ZU_API zu_msg *zu_msg_int_detachto_create(uint32_t p1, void *p2) {
  zu_msg *msg = zu_msg_create(INTERNAL_DETACH_TO);
  if (!msg) return nullptr;
  msg->body.int_detach_to.p1 = p1;
  msg->body.int_detach_to.p2 = p2;
  return msg;
}

ZU_API zu_msg *zu_msg_int_unlock_create(uint32_t p1, const char *apn, uint32_t p3) {
  if (apn_missing(apn, "zu_msg_int_unlock_create")) return nullptr;
  zu_msg *msg = zu_msg_create(INTERNAL_UNLOCK);
  if (!msg) return nullptr;
  msg->body.int_unlock.p1 = p1;
  msg->body.int_unlock.apn = own_text(msg, apn);
  msg->body.int_unlock.p3 = p3;
  return msg;
}

ZU_API zu_msg *zu_msg_int_pdn_detach_create(uint32_t p1) {
  zu_msg *msg = zu_msg_create(INTERNAL_PDN_DETACH);
  if (!msg) return nullptr;
  msg->body.int_pdn_detach.p1 = p1;
  return msg;
}

// A NULL text is not copied: the record then carries no text.
ZU_API zu_msg *zu_msg_int_wifi_natt_create(uint32_t p1, const char *text) {
  zu_msg *msg = zu_msg_create(INTERNAL_WIFI_NATT);
  if (!msg) return nullptr;
  msg->body.int_wifi_natt.p1 = p1;
  msg->body.int_wifi_natt.text = own_text(msg, text);
  return msg;
}

// A retry-timer command that applies to any APN.
ZU_API zu_msg *zu_msg_int_retry_timer_set_create(uint32_t first, uint32_t second) {
  zu_msg *msg = zu_msg_create(CMD_RTIMERSET);
  if (!msg) return nullptr;
  auto &fields = msg->body.ind_oos;
  fields.p1 = first;
  fields.p2 = own_text(msg, "*INT_ANY*");
  fields.p3 = 0;
  fields.p4 = second;
  return msg;
}

}  // extern "C"
