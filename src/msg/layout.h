// The fields of every type, and for the types with a protocol line their
// parameter layout: one constexpr table read by the parser, the builder, the
// masked printer, the zu tool and the tests.
//
// Entry format. kLayouts[type] is a Layout:
//   main      the fields in record order, which is wire order for every type
//             but RSP_IPSECEAUTH (see kP1NotOnWire). Each Field gives
//               kind          how it is scanned and written (Kind below),
//               mask          its treatment in the masked form (Mask below),
//               offset        offsetof(zu_msg, body...) of the field,
//               count_offset  for a List only: offset of its u32 count,
//               leaf_at       where name begins in the field's member path,
//               name          "p1", "p2", ..., "list1_count", "list1", "text".
//             body_member(field) is the body member that holds it, "ind_oos".
//             main.masked is true when the type is printed in the masked form
//             at all; otherwise masked printing writes the whole line.
//   tails     kVariant types only: the fields that follow main, chosen by the
//             value of main's last field (u32 p4): tails[0] when it is 0,
//             tails[1] otherwise. A tail with masked false makes the whole
//             line print unmasked.
//   quirks    bits of Quirk below. The internal types have kNoLine: their
//             fields are only listed, never read from or written to a line.
//
// Reading: each field of main, then of the chosen tail, by its kind's
// scanner, each scan going on where the one before stopped; a List reads
// min(count, 10) texts, its count having been read before it.
// Writing: the prefix, then each field by kind, with "," before every field
// but the first written; a List writes min(count, 10) entries, each as
// ",\"entry\"". Masked form (when masked): the same walk, numbers as %u, text
// by its mask; from the first HiddenTail field on, the rest of the line is one
// "***" (with its "," unless it is the first field).
// field_at<T>(msg, offset) reaches a field; T is Storage<kind>::type.
// chosen_tail(layout, msg) is the tail that a variant record carries;
// carried_fields(layout, tail) the fields a record carries, in order;
// masked_form(layout, tail) is what its masked line shows and hides.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <type_traits>
#include <utility>

#include "msg/catalogue.h"
#include "zu/msg.h"

namespace zu::msg {

enum class Kind : uint8_t {
  U32,      // uint32_t, "%u"
  I32,      // int32_t, "%d"
  U16,      // uint16_t, "%u"
  Flag,     // uint8_t 0 or 1, "%u"
  Text,     // char *, scanned bare or quoted, written "\"%s\"" (NULL as "")
  Whole,    // char * text = the whole params, not scanned, written bare "%s"
  List,     // char *[10], min(count, 10) text entries
  Pointer,  // void *, the caller's; only in records without a line
};

enum class Mask : uint8_t {
  Number,        // printed as "%u"
  Shown,         // text printed as it is, in quotes
  Hidden,        // text printed as "\"***\"" when non-empty, "\"\"" when NULL or empty
  HiddenStored,  // text printed as "\"***\"" whenever not NULL, also when empty
  HiddenTail,    // this and every later field: one "***" without quotes
};

enum Quirk : uint8_t {
  kVariant = 1 << 0,      // tails[] follow main, chosen by main's last field
  kOkReply = 1 << 1,      // no fields; the builder writes the prefix and "ok"
  kRefused = 1 << 2,      // the builder refuses the record
  kNotParsed = 1 << 3,    // the parser reads no parameter
  kP1NotOnWire = 1 << 4,  // the builder leaves out main's first field
  kNoLine = 1 << 5,       // internal: no keyword, the builder refuses it
};

struct Field {
  Kind kind;
  Mask mask;
  uint16_t offset;
  uint16_t count_offset;
  uint8_t leaf_at;
  const char *name;
};

// name points into the field's member path ("ind_attach.tail.p4_zero.p5"),
// leaf_at characters after its start: the path costs the table no pointer
// of its own, and the field keeps its size.
constexpr std::string_view path_of(const Field &field) {
  return {field.name - field.leaf_at, field.leaf_at + std::string_view(field.name).size()};
}
// The body member that holds the field: "ind_attach" for the path above.
constexpr std::string_view body_member(const Field &field) {
  std::string_view path = path_of(field);
  return path.substr(0, path.find('.'));
}

struct FieldList {
  std::span<const Field> fields;
  bool masked;
};

struct Layout {
  FieldList main;
  FieldList tails[2];
  uint8_t quirks;
};

inline constexpr uint32_t kTypeCount = kLastInternal + 1;

// The field of msg at offset, as the Field's kind says it is stored.
template <class T>
T &field_at(zu_msg *msg, uint16_t offset) {
  return *reinterpret_cast<T *>(reinterpret_cast<char *>(msg) + offset);
}
template <class T>
const T &field_at(const zu_msg *msg, uint16_t offset) {
  return *reinterpret_cast<const T *>(reinterpret_cast<const char *>(msg) + offset);
}

// A kVariant type's tail is chosen by the value of main's last field (u32):
// tails[0] when it is 0, tails[1] otherwise.
inline const Field &tail_chooser(const Layout &layout) { return layout.main.fields.back(); }
inline size_t chosen_tail_index(const Layout &layout, const zu_msg *msg) {
  return field_at<uint32_t>(msg, tail_chooser(layout).offset) != 0 ? 1 : 0;
}
inline const FieldList &chosen_tail(const Layout &layout, const zu_msg *msg) {
  return layout.tails[chosen_tail_index(layout, msg)];
}

// A record's tail as carried_fields and masked_form take it: the index of
// one of tails[] for a kVariant type, kNoTail for every other.
inline constexpr int kNoTail = -1;
inline int carried_tail(const Layout &layout, const zu_msg *msg) {
  return (layout.quirks & kVariant) ? static_cast<int>(chosen_tail_index(layout, msg)) : kNoTail;
}

// The fields a record carries, in record order: main's, then those of its
// tail. Walked as one list by every reader of a record's fields.
class CarriedFields {
 public:
  constexpr CarriedFields(std::span<const Field> main, std::span<const Field> tail) : main_(main), tail_(tail) {}
  constexpr size_t size() const { return main_.size() + tail_.size(); }
  constexpr bool empty() const { return size() == 0; }
  constexpr const Field &operator[](size_t index) const {
    return index < main_.size() ? main_[index] : tail_[index - main_.size()];
  }
  // Whether field is one of main's, which come first and choose the tail.
  constexpr bool in_main(const Field &field) const {
    return &field >= main_.data() && &field < main_.data() + main_.size();
  }

  class iterator {
   public:
    constexpr iterator(const CarriedFields &fields, size_t index) : fields_(&fields), index_(index) {}
    constexpr const Field &operator*() const { return (*fields_)[index_]; }
    constexpr iterator &operator++() {
      ++index_;
      return *this;
    }
    constexpr bool operator==(const iterator &other) const { return index_ == other.index_; }

   private:
    const CarriedFields *fields_;
    size_t index_;
  };
  constexpr iterator begin() const { return {*this, 0}; }
  constexpr iterator end() const { return {*this, size()}; }

 private:
  std::span<const Field> main_;
  std::span<const Field> tail_;
};
constexpr CarriedFields carried_fields(const Layout &layout, int tail) {
  return {layout.main.fields, tail == kNoTail ? std::span<const Field>() : layout.tails[tail].fields};
}

// Which fields a masked line hides, the one rule of the masked printer and
// of every reader of its lines: the masked form of a type's line, tail being
// the chosen tail of a kVariant type (chosen_tail_index) or kNoTail. masked
// false: the line is logged whole. Otherwise the form writes fields[0..count)
// one by one, in record order, each by its mask (Hidden and HiddenStored
// texts as kMaskedText by the rule of their mask), and when hidden_tail is
// set one kMaskedText stands for every field after them.
inline constexpr char kMaskedText[] = "***";
struct MaskedForm {
  bool masked = false;
  std::array<Field, 16> fields{};
  size_t count = 0;
  bool hidden_tail = false;

  // Whether the form may show kMaskedText in place of the index-th carried
  // field: a Hidden or HiddenStored text among the fields, by the rule of
  // its mask, or any field of the hidden tail.
  constexpr bool may_hide(size_t index) const {
    return masked &&
           (index >= count || fields[index].mask == Mask::Hidden || fields[index].mask == Mask::HiddenStored);
  }
};
constexpr MaskedForm masked_form(const Layout &layout, int tail) {
  MaskedForm form;
  form.masked = layout.main.masked && (tail == kNoTail || layout.tails[tail].masked);
  if (!form.masked) return form;
  for (const Field &field : carried_fields(layout, tail)) {
    if (field.mask == Mask::HiddenTail) {
      form.hidden_tail = true;
      break;
    }
    form.fields[form.count++] = field;
  }
  return form;
}
// The masked form of msg's line (its type below kTypeCount).
inline MaskedForm masked_form_of(const Layout &layout, const zu_msg *msg) {
  return masked_form(layout, carried_tail(layout, msg));
}

// How each kind is stored in the record.
template <Kind K>
struct Storage;
template <> struct Storage<Kind::U32> { using type = uint32_t; };
template <> struct Storage<Kind::I32> { using type = int32_t; };
template <> struct Storage<Kind::U16> { using type = uint16_t; };
template <> struct Storage<Kind::Flag> { using type = uint8_t; };
template <> struct Storage<Kind::Text> { using type = char *; };
template <> struct Storage<Kind::Whole> { using type = char *; };
template <> struct Storage<Kind::List> { using type = char *[ZU_MSG_LIST_MAX]; };
template <> struct Storage<Kind::Pointer> { using type = void *; };

// An offset into the record, checked at compile time against the declared
// type of the member it belongs to.
template <Kind K, class Member>
constexpr uint16_t checked_offset(size_t offset) {
  static_assert(std::is_same_v<Member, typename Storage<K>::type>, "field kind does not match its member");
  return static_cast<uint16_t>(offset);
}

// Where the last component of a member path begins: "ind_oos.p1" gives 8.
constexpr uint8_t leaf_at(const char *path) {
  size_t at = 0;
  for (size_t i = 0; path[i] != '\0'; ++i) {
    if (path[i] == '.') at = i + 1;
  }
  return static_cast<uint8_t>(at);
}
// The last component itself, inside the path: "p1".
constexpr const char *leaf(const char *path) { return &path[leaf_at(path)]; }

#define ZU_CHECKED_OFFSET(kind, member) \
  checked_offset<Kind::kind, decltype(std::declval<zu_msg &>().body.member)>(offsetof(zu_msg, body.member))
#define ZU_FIELD(kind, mask, member)                                                                         \
  Field {                                                                                                     \
    Kind::kind, Mask::mask, ZU_CHECKED_OFFSET(kind, member), 0, leaf_at(#member), leaf(#member)              \
  }
#define ZU_U32(member) ZU_FIELD(U32, Number, member)
#define ZU_I32(member) ZU_FIELD(I32, Number, member)
#define ZU_U16(member) ZU_FIELD(U16, Number, member)
#define ZU_FLAG(member) ZU_FIELD(Flag, Number, member)
#define ZU_TEXT(member) ZU_FIELD(Text, Shown, member)
#define ZU_HIDDEN(member) ZU_FIELD(Text, Hidden, member)
#define ZU_TAIL(kind, member) ZU_FIELD(kind, HiddenTail, member)
#define ZU_POINTER(member) ZU_FIELD(Pointer, Shown, member)
#define ZU_LIST(mask, shape, list, count)                                                            \
  Field {                                                                                            \
    Kind::List, Mask::mask, ZU_CHECKED_OFFSET(List, shape.list), ZU_CHECKED_OFFSET(U32, shape.count), \
        leaf_at(#shape "." #list), leaf(#shape "." #list)                                               \
  }

namespace fields {

// IND_DISCONNECT
inline constexpr Field kIndDisconnect[] = {
    ZU_U32(ind_disconnect.p1), ZU_TEXT(ind_disconnect.p2), ZU_U32(ind_disconnect.p3),
    ZU_U32(ind_disconnect.p4), ZU_U32(ind_disconnect.p5)};
// IND_OOS, IND_DPDINTVL, IND_DETACH, CMD_DETACH, CMD_RTIMERSET, RSP_ATTACH,
// RSP_HOL, RSP_DETACH, RSP_RTIMERSET
inline constexpr Field kIndOos[] = {ZU_U32(ind_oos.p1), ZU_TEXT(ind_oos.p2), ZU_U32(ind_oos.p3),
                                    ZU_U32(ind_oos.p4)};
// IND_PCSCF, IND_DNS
inline constexpr Field kIndPcscf[] = {
    ZU_U32(ind_pcscf.p1), ZU_TEXT(ind_pcscf.p2), ZU_U32(ind_pcscf.p3), ZU_U32(ind_pcscf.list1_count),
    ZU_U32(ind_pcscf.list2_count), ZU_LIST(HiddenTail, ind_pcscf, list1, list1_count),
    ZU_LIST(HiddenTail, ind_pcscf, list2, list2_count)};
// IND_WDRVKEEPALIVE
inline constexpr Field kIndWdrvKeepalive[] = {
    ZU_U32(ind_wdrvkeepalive.p1),    ZU_U32(ind_wdrvkeepalive.p2), ZU_U32(ind_wdrvkeepalive.p3),
    ZU_HIDDEN(ind_wdrvkeepalive.p4), ZU_U16(ind_wdrvkeepalive.p5), ZU_HIDDEN(ind_wdrvkeepalive.p6),
    ZU_U16(ind_wdrvkeepalive.p7)};
// IND_RTIMERRESET, CMD_RTIMERGET
inline constexpr Field kIndRtimerReset[] = {ZU_U32(ind_rtimerreset.p1), ZU_TEXT(ind_rtimerreset.p2),
                                            ZU_U32(ind_rtimerreset.p3)};
// IND_IKEDECRYPTADD to IND_ESPDECRYPTDEL, CMD_IPSECIKEDECRYPTADD to CMD_IPSECESPDECRYPTDEL
inline constexpr Field kWholeText[] = {ZU_TAIL(Whole, ind_ikedecryptadd.text)};
// IND_ATTACH, IND_HOL, then one of the two tails
inline constexpr Field kIndAttach[] = {ZU_U32(ind_attach.p1), ZU_TEXT(ind_attach.p2), ZU_U32(ind_attach.p3),
                                       ZU_U32(ind_attach.p4)};
inline constexpr Field kIndAttachP4Zero[] = {
    ZU_HIDDEN(ind_attach.tail.p4_zero.p5), ZU_HIDDEN(ind_attach.tail.p4_zero.p6),
    ZU_HIDDEN(ind_attach.tail.p4_zero.p7), ZU_U32(ind_attach.tail.p4_zero.p8),
    ZU_U32(ind_attach.tail.p4_zero.p9)};
inline constexpr Field kIndAttachP4Nonzero[] = {ZU_U32(ind_attach.tail.p4_nonzero.p5),
                                                ZU_I32(ind_attach.tail.p4_nonzero.p6)};
// CMD_HOL; CMD_ATTACH has the first eight fields
inline constexpr Field kCmdHol[] = {
    ZU_U32(cmd_attach.p1), ZU_TEXT(cmd_attach.p2), ZU_U32(cmd_attach.p3),    ZU_TEXT(cmd_attach.p4),
    ZU_U32(cmd_attach.p5), ZU_U32(cmd_attach.p6),  ZU_U32(cmd_attach.p7),    ZU_U32(cmd_attach.p8),
    ZU_HIDDEN(cmd_attach.p9), ZU_HIDDEN(cmd_attach.p10)};
inline constexpr std::span<const Field> kCmdAttach{kCmdHol, 8};
// CMD_DPD, CMD_ESPFLUSH, CMD_QUERYPCSCF, RSP_SIMIMSI to RSP_WIFI, RSP_WIFIEN,
// RSP_SBP, RSP_HPLMN to RSP_NWSTATE, RSP_STATUSGET
inline constexpr Field kCmdDpd[] = {ZU_U32(cmd_dpd.p1), ZU_U32(cmd_dpd.p2)};
// CMD_IPSECEAUTH
inline constexpr Field kCmdIpsecEauth[] = {ZU_TAIL(Text, cmd_ipseceauth.p1), ZU_TAIL(Text, cmd_ipseceauth.p2),
                                           ZU_TAIL(Text, cmd_ipseceauth.p3)};
// CMD_IPSECATTACH
inline constexpr Field kCmdIpsecAttach[] = {
    ZU_U32(cmd_ipsecattach.p1),        ZU_U32(cmd_ipsecattach.p2),        ZU_TAIL(U32, cmd_ipsecattach.p3),
    ZU_TAIL(U32, cmd_ipsecattach.p4),  ZU_TAIL(Text, cmd_ipsecattach.p5), ZU_TAIL(Text, cmd_ipsecattach.p6),
    ZU_TAIL(U32, cmd_ipsecattach.p7)};
// CMD_IPSECDETACH
inline constexpr Field kCmdIpsecDetach[] = {ZU_U32(cmd_ipsecdetach.p1), ZU_U32(cmd_ipsecdetach.p2),
                                            ZU_U32(cmd_ipsecdetach.p3), ZU_U32(cmd_ipsecdetach.p4)};
// CMD_IPSECPCSCF, CMD_IPSECRESTORE, CMD_IPSECDNS
inline constexpr Field kCmdIpsecPcscf[] = {
    ZU_U32(cmd_ipsecpcscf.p1), ZU_U32(cmd_ipsecpcscf.p2), ZU_TAIL(U32, cmd_ipsecpcscf.list1_count),
    ZU_TAIL(U32, cmd_ipsecpcscf.list2_count), ZU_LIST(HiddenTail, cmd_ipsecpcscf, list1, list1_count),
    ZU_LIST(HiddenTail, cmd_ipsecpcscf, list2, list2_count)};
// RSP_QUERYPCSCF: same shape, the counts shown
inline constexpr Field kRspQueryPcscf[] = {
    ZU_U32(cmd_ipsecpcscf.p1), ZU_U32(cmd_ipsecpcscf.p2), ZU_U32(cmd_ipsecpcscf.list1_count),
    ZU_U32(cmd_ipsecpcscf.list2_count), ZU_LIST(HiddenTail, cmd_ipsecpcscf, list1, list1_count),
    ZU_LIST(HiddenTail, cmd_ipsecpcscf, list2, list2_count)};
// CMD_IPSECOOS, CMD_IPSECDPD, CMD_IPSECDPDINTVL, RSP_DPD, RSP_WIFINATT, RSP_ESPFLUSH
inline constexpr Field kCmdIpsecOos[] = {ZU_U32(cmd_ipsecoos.p1), ZU_U32(cmd_ipsecoos.p2),
                                         ZU_U32(cmd_ipsecoos.p3)};
// CMD_IPSECKEEPALIVE
inline constexpr Field kCmdIpsecKeepalive[] = {
    ZU_U32(cmd_ipseckeepalive.p1),        ZU_U32(cmd_ipseckeepalive.p2),
    ZU_TAIL(U32, cmd_ipseckeepalive.p3),  ZU_TAIL(U32, cmd_ipseckeepalive.p4),
    ZU_TAIL(Text, cmd_ipseckeepalive.p5), ZU_TAIL(U16, cmd_ipseckeepalive.p6),
    ZU_TAIL(Text, cmd_ipseckeepalive.p7), ZU_TAIL(U16, cmd_ipseckeepalive.p8)};
// CMD_EMGET, CMD_WIFIIF, CMD_WIFISSID
inline constexpr Field kCmdEmGet[] = {ZU_U32(cmd_emget.p1), ZU_TEXT(cmd_emget.p2)};
// CMD_SIMIMSI to CMD_SIMMNC, CMD_WIFIAPMAC, CMD_WIFIADDRV4, CMD_WIFIADDRV6,
// CMD_HPLMN, CMD_OPLMN: same shape, p2 hidden
inline constexpr Field kCmdSimImsi[] = {ZU_U32(cmd_emget.p1), ZU_HIDDEN(cmd_emget.p2)};
// CMD_EMSET, RSP_EMGET
inline constexpr Field kCmdEmSet[] = {ZU_U32(cmd_emset.p1), ZU_TEXT(cmd_emset.p2), ZU_HIDDEN(cmd_emset.p3)};
// CMD_SIMEAUTH: same shape, p2 hidden too
inline constexpr Field kCmdSimEauth[] = {ZU_U32(cmd_emset.p1), ZU_HIDDEN(cmd_emset.p2),
                                         ZU_HIDDEN(cmd_emset.p3)};
// CMD_SIM
inline constexpr Field kCmdSim[] = {ZU_U32(cmd_sim.p1),    ZU_HIDDEN(cmd_sim.p2), ZU_HIDDEN(cmd_sim.p3),
                                    ZU_HIDDEN(cmd_sim.p4), ZU_HIDDEN(cmd_sim.p5), ZU_U32(cmd_sim.p6)};
// CMD_WIFI
inline constexpr Field kCmdWifi[] = {ZU_U32(cmd_wifi.p1),    ZU_TEXT(cmd_wifi.p2),   ZU_HIDDEN(cmd_wifi.p3),
                                     ZU_HIDDEN(cmd_wifi.p4), ZU_HIDDEN(cmd_wifi.p5), ZU_TEXT(cmd_wifi.p6)};
// CMD_WIFINATT
inline constexpr Field kCmdWifiNatt[] = {ZU_U32(cmd_wifinatt.p1),    ZU_U32(cmd_wifinatt.p2),
                                         ZU_HIDDEN(cmd_wifinatt.p3), ZU_U16(cmd_wifinatt.p4),
                                         ZU_HIDDEN(cmd_wifinatt.p5), ZU_U16(cmd_wifinatt.p6),
                                         ZU_U32(cmd_wifinatt.p7)};
// CMD_WIFIEN
inline constexpr Field kCmdWifiEn[] = {ZU_U32(cmd_wifien.p1), ZU_FLAG(cmd_wifien.p2), ZU_U32(cmd_wifien.p3)};
// CMD_SBP
inline constexpr Field kCmdSbp[] = {ZU_U32(cmd_sbp.p1), ZU_U32(cmd_sbp.p2), ZU_HIDDEN(cmd_sbp.p3),
                                    ZU_HIDDEN(cmd_sbp.p4)};
// CMD_EPDGIDTFR, CMD_EPDGIDTFREM, CMD_SELECTINFO, CMD_SELECTINFOEM
inline constexpr Field kCmdEpdgIdtfr[] = {ZU_U32(cmd_epdgidtfr.p1), ZU_U32(cmd_epdgidtfr.p2),
                                          ZU_HIDDEN(cmd_epdgidtfr.p3)};
// CMD_NWSTATE
inline constexpr Field kCmdNwState[] = {ZU_U32(cmd_nwstate.p1), ZU_FLAG(cmd_nwstate.p2),
                                        ZU_HIDDEN(cmd_nwstate.p3), ZU_FIELD(Text, HiddenStored, cmd_nwstate.p4),
                                        ZU_FLAG(cmd_nwstate.p5)};
// CMD_STATUSGET
inline constexpr Field kCmdStatusGet[] = {ZU_U32(cmd_statusget.p1)};
// CMD_IMSCFG
inline constexpr Field kCmdImsCfg[] = {ZU_U32(cmd_imscfg.p1),  ZU_FLAG(cmd_imscfg.p2), ZU_FLAG(cmd_imscfg.p3),
                                       ZU_FLAG(cmd_imscfg.p4), ZU_FLAG(cmd_imscfg.p5), ZU_FLAG(cmd_imscfg.p6),
                                       ZU_FLAG(cmd_imscfg.p7)};
// RSP_IPSECEAUTH: the shape of RSP_SIMEAUTH; p1 is not on the line
inline constexpr Field kRspIpsecEauth[] = {ZU_U32(rsp_simeauth.p1), ZU_TAIL(U32, rsp_simeauth.p2),
                                           ZU_TAIL(U32, rsp_simeauth.p3), ZU_TAIL(Text, rsp_simeauth.p4)};
// RSP_EMSET
inline constexpr Field kRspEmSet[] = {ZU_U32(rsp_emset.p1), ZU_TEXT(rsp_emset.p2), ZU_I32(rsp_emset.p3)};
// RSP_SIMEAUTH
inline constexpr Field kRspSimEauth[] = {ZU_U32(rsp_simeauth.p1), ZU_U32(rsp_simeauth.p2),
                                         ZU_U32(rsp_simeauth.p3), ZU_HIDDEN(rsp_simeauth.p4)};
// RSP_RTIMERGET
inline constexpr Field kRspRtimerGet[] = {ZU_U32(rsp_rtimerget.p1), ZU_TEXT(rsp_rtimerget.p2),
                                          ZU_U32(rsp_rtimerget.p3), ZU_I32(rsp_rtimerget.p4)};

// INTERNAL_NEXT_EPDG
inline constexpr Field kIntNextEpdg[] = {ZU_U32(int_next_epdg.p1), ZU_TEXT(int_next_epdg.apn),
                                         ZU_U32(int_next_epdg.p3), ZU_U32(int_next_epdg.p4),
                                         ZU_U32(int_next_epdg.p5), ZU_U32(int_next_epdg.p6)};
// INTERNAL_ATTACH_TO
inline constexpr Field kIntAttachTo[] = {ZU_U32(int_attach_to.p1), ZU_POINTER(int_attach_to.p2),
                                         ZU_U32(int_attach_to.p3)};
// INTERNAL_DETACH_TO
inline constexpr Field kIntDetachTo[] = {ZU_U32(int_detach_to.p1), ZU_POINTER(int_detach_to.p2)};
// INTERNAL_UNLOCK
inline constexpr Field kIntUnlock[] = {ZU_U32(int_unlock.p1), ZU_TEXT(int_unlock.apn), ZU_U32(int_unlock.p3)};
// INTERNAL_PDN_DETACH
inline constexpr Field kIntPdnDetach[] = {ZU_U32(int_pdn_detach.p1)};
// INTERNAL_WIFI_NATT
inline constexpr Field kIntWifiNatt[] = {ZU_U32(int_wifi_natt.p1), ZU_TEXT(int_wifi_natt.text)};

}  // namespace fields

#undef ZU_POINTER
#undef ZU_LIST
#undef ZU_TAIL
#undef ZU_HIDDEN
#undef ZU_TEXT
#undef ZU_FLAG
#undef ZU_U16
#undef ZU_I32
#undef ZU_U32
#undef ZU_FIELD
#undef ZU_CHECKED_OFFSET

constexpr Layout plain(std::span<const Field> main, uint8_t quirks = 0) {
  return Layout{{main, false}, {}, quirks};
}
constexpr Layout masked(std::span<const Field> main, uint8_t quirks = 0) {
  return Layout{{main, true}, {}, quirks};
}

constexpr std::array<Layout, kTypeCount> make_layouts() {
  using namespace fields;
  std::array<Layout, kTypeCount> t{};
  auto set = [&t](uint32_t first, uint32_t last, const Layout &layout) {
    for (uint32_t type = first; type <= last; ++type) t[type] = layout;
  };
  // Indications
  set(IND_DISCONNECT, IND_DISCONNECT, plain(kIndDisconnect));
  set(IND_OOS, IND_OOS, plain(kIndOos));
  set(IND_PCSCF, IND_DNS, masked(kIndPcscf));
  set(IND_DPDINTVL, IND_DPDINTVL, plain(kIndOos));
  set(IND_WDRVKEEPALIVE, IND_WDRVKEEPALIVE, masked(kIndWdrvKeepalive));
  set(IND_RTIMERRESET, IND_RTIMERRESET, plain(kIndRtimerReset));
  set(IND_IKEDECRYPTADD, IND_ESPDECRYPTDEL, masked(kWholeText));
  set(IND_ATTACH, IND_HOL,
      Layout{{kIndAttach, true}, {{kIndAttachP4Zero, true}, {kIndAttachP4Nonzero, false}}, kVariant});
  set(IND_DETACH, IND_DETACH, plain(kIndOos));
  // Commands
  set(CMD_ATTACH, CMD_ATTACH, plain(kCmdAttach));
  set(CMD_HOL, CMD_HOL, masked(kCmdHol));
  set(CMD_DETACH, CMD_DETACH, plain(kIndOos));
  set(CMD_DPD, CMD_DPD, plain(kCmdDpd));
  set(CMD_IPSECEAUTH, CMD_IPSECEAUTH, masked(kCmdIpsecEauth));
  set(CMD_IPSECATTACH, CMD_IPSECATTACH, masked(kCmdIpsecAttach));
  set(CMD_IPSECDETACH, CMD_IPSECDETACH, plain(kCmdIpsecDetach));
  set(CMD_IPSECPCSCF, CMD_IPSECDNS, masked(kCmdIpsecPcscf));
  set(CMD_IPSECOOS, CMD_IPSECOOS, plain(kCmdIpsecOos));
  set(CMD_IPSECKEEPALIVE, CMD_IPSECKEEPALIVE, masked(kCmdIpsecKeepalive));
  set(CMD_IPSECDPD, CMD_IPSECDPDINTVL, plain(kCmdIpsecOos));
  set(CMD_IPSECIKEDECRYPTADD, CMD_IPSECESPDECRYPTDEL, masked(kWholeText));
  set(CMD_EMGET, CMD_EMGET, plain(kCmdEmGet));
  set(CMD_EMSET, CMD_EMSET, masked(kCmdEmSet));
  set(CMD_SIMEAUTH, CMD_SIMEAUTH, masked(kCmdSimEauth));
  set(CMD_SIMIMSI, CMD_SIMMNC, masked(kCmdSimImsi));
  set(CMD_SIM, CMD_SIM, masked(kCmdSim));
  set(CMD_WIFIIF, CMD_WIFIIF, plain(kCmdEmGet));
  set(CMD_WIFIAPMAC, CMD_WIFIAPMAC, masked(kCmdSimImsi));
  set(CMD_WIFISSID, CMD_WIFISSID, plain(kCmdEmGet));
  set(CMD_WIFIADDRV4, CMD_WIFIADDRV6, masked(kCmdSimImsi));
  set(CMD_WIFI, CMD_WIFI, masked(kCmdWifi));
  set(CMD_WIFINATT, CMD_WIFINATT, masked(kCmdWifiNatt));
  set(CMD_WIFIEN, CMD_WIFIEN, plain(kCmdWifiEn));
  set(CMD_SBP, CMD_SBP, masked(kCmdSbp));
  set(CMD_ESPFLUSH, CMD_ESPFLUSH, plain(kCmdDpd));
  set(CMD_HPLMN, CMD_OPLMN, masked(kCmdSimImsi));
  set(CMD_EPDGIDTFR, CMD_SELECTINFOEM, masked(kCmdEpdgIdtfr));
  set(CMD_NWSTATE, CMD_NWSTATE, masked(kCmdNwState));
  set(CMD_QUERYPCSCF, CMD_QUERYPCSCF, plain(kCmdDpd));
  set(CMD_RTIMERGET, CMD_RTIMERGET, plain(kIndRtimerReset));
  set(CMD_RTIMERSET, CMD_RTIMERSET, plain(kIndOos));
  set(CMD_STATUSGET, CMD_STATUSGET, plain(kCmdStatusGet));
  set(CMD_IMSCFG, CMD_IMSCFG, plain(kCmdImsCfg, kRefused));
  set(CMD_RESET, CMD_RESET, plain({}));
  // Responses
  set(RSP_ATTACH, RSP_DETACH, plain(kIndOos));
  set(RSP_DPD, RSP_DPD, plain(kCmdIpsecOos));
  set(RSP_IPSECEAUTH, RSP_IPSECEAUTH, masked(kRspIpsecEauth, kNotParsed | kP1NotOnWire));
  set(RSP_IPSECATTACH, RSP_IPSECESPDECRYPTDEL, plain({}, kOkReply));
  set(RSP_EMGET, RSP_EMGET, masked(kCmdEmSet));
  set(RSP_EMSET, RSP_EMSET, plain(kRspEmSet));
  set(RSP_SIMEAUTH, RSP_SIMEAUTH, masked(kRspSimEauth));
  set(RSP_SIMIMSI, RSP_WIFI, plain(kCmdDpd));
  set(RSP_WIFINATT, RSP_WIFINATT, plain(kCmdIpsecOos));
  set(RSP_WIFIEN, RSP_SBP, plain(kCmdDpd));
  set(RSP_ESPFLUSH, RSP_ESPFLUSH, plain(kCmdIpsecOos));
  set(RSP_HPLMN, RSP_NWSTATE, plain(kCmdDpd));
  set(RSP_QUERYPCSCF, RSP_QUERYPCSCF, masked(kRspQueryPcscf));
  set(RSP_RTIMERGET, RSP_RTIMERGET, plain(kRspRtimerGet));
  set(RSP_RTIMERSET, RSP_RTIMERSET, plain(kIndOos));
  set(RSP_STATUSGET, RSP_STATUSGET, plain(kCmdDpd));
  set(RSP_IMSCFG, RSP_RESET, plain({}));
  // Internal types
  set(INTERNAL_NEXT_EPDG, INTERNAL_NEXT_EPDG, plain(kIntNextEpdg, kNoLine));
  set(INTERNAL_ATTACH_TO, INTERNAL_ATTACH_TO, plain(kIntAttachTo, kNoLine));
  set(INTERNAL_DETACH_TO, INTERNAL_DETACH_TO, plain(kIntDetachTo, kNoLine));
  set(INTERNAL_UNLOCK, INTERNAL_UNLOCK, plain(kIntUnlock, kNoLine));
  set(INTERNAL_PDN_DETACH, INTERNAL_PDN_DETACH, plain(kIntPdnDetach, kNoLine));
  set(INTERNAL_WIFI_NATT, INTERNAL_WIFI_NATT, plain(kIntWifiNatt, kNoLine));
  return t;
}

// Indexed by type.
inline constexpr std::array<Layout, kTypeCount> kLayouts = make_layouts();

// The layout of type; NULL for every number past the last type, whose
// reading would run off the table unseen (no sanitizer checks it).
constexpr const Layout *layout_of(uint32_t type) { return type < kTypeCount ? &kLayouts[type] : nullptr; }

// The fields msg carries (its type below kTypeCount).
inline CarriedFields carried_fields_of(const zu_msg *msg) {
  const Layout &layout = kLayouts[msg->type];
  return carried_fields(layout, carried_tail(layout, msg));
}

// Exactly the types after the responses have no line, and only they hold pointers.
constexpr bool only_internal_types_lack_a_line() {
  for (uint32_t type = 0; type < kTypeCount; ++type) {
    const Layout &layout = kLayouts[type];
    bool no_line = (layout.quirks & kNoLine) != 0;
    if (no_line != (type > kLastResponse)) return false;
    for (const Field &field : layout.main.fields) {
      if (field.kind == Kind::Pointer && !no_line) return false;
    }
  }
  return true;
}
static_assert(only_internal_types_lack_a_line());

}  // namespace zu::msg
