// The keyword table, the internal names and the prefix of every type number.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zu/msg.h"

namespace zu::msg {

// Entry e names indication e (0-13), command e + 3 and response e + 54 (11-61).
// Entries 62 to 64 are empty and never reached.
inline constexpr std::array<const char *, 65> kKeywords = {
    "zudisconnect",       "zuoos",              "zupcscf",            "zudns",
    "zudpdintvl",         "zuwdrvkeepalive",    "zurtimerreset",      "zuikedecryptadd",
    "zuikedecryptdel",    "zuespdecryptadd",    "zuespdecryptdel",    "zuattach",
    "zuhol",              "zudetach",           "zudpd",              "ipseceauth",
    "ipsecattach",        "ipsecdetach",        "ipsecpcscf",         "ipsecrestore",
    "ipsecdns",           "ipsecoos",           "ipseckeepalive",     "ipsecdpd",
    "ipsecdpdintvl",      "ipsecikedecryptadd", "ipsecikedecryptdel", "ipsecespdecryptadd",
    "ipsecespdecryptdel", "zuemget",            "zuemset",            "zusimeauth",
    "zusimimsi",          "zusimimei",          "zusimimpi",          "zusimplmn",
    "zusimmcc",           "zusimmnc",           "zusim",              "zuwifiif",
    "zuwifiapmac",        "zuwifissid",         "zuwifiaddrv4",       "zuwifiaddrv6",
    "zuwifi",             "zuwifinatt",         "zuwifien",           "zusbp",
    "zuespflush",         "zuhplmn",            "zuoplmn",            "zuepdgidtfr",
    "zuepdgidtfrem",      "zuselectinfo",       "zuselectinfoem",     "zunwstate",
    "zuquerypcscf",       "zurtimerget",        "zurtimerset",        "zustatusget",
    "zuimscfg",           "zureset",            nullptr,              nullptr,
    nullptr};

inline constexpr uint32_t kLastIndication = 13;
inline constexpr uint32_t kLastCommand = 64;
inline constexpr uint32_t kLastResponse = 115;
inline constexpr uint32_t kLastInternal = 121;
inline constexpr uint32_t kCommandEntryOffset = 3;
inline constexpr uint32_t kResponseEntryOffset = 54;
inline constexpr uint32_t kFirstSharedEntry = 11;
inline constexpr uint32_t kLastEntry = 61;

// Names of types 116 to 121.
inline constexpr std::array<const char *, 6> kInternalNames = {
    "INTERNAL_NEXT_EPDG", "INTERNAL_ATTACH_TO",  "INTERNAL_DETACH_TO",
    "INTERNAL_UNLOCK",    "INTERNAL_PDN_DETACH", "INTERNAL_WIFI_NATT"};

// A prefix text with room for the longest one ("ipsecikedecryptadd=").
struct Prefix {
  char text[24];
  uint8_t length;
};

constexpr Prefix make_prefix(uint32_t type) {
  Prefix prefix{};
  std::string_view lead;
  std::string_view name;
  std::string_view mark;
  if (type <= kLastIndication) {
    lead = "+", name = kKeywords[type], mark = ":";
  } else if (type <= kLastCommand) {
    name = kKeywords[type - kCommandEntryOffset], mark = "=";
  } else if (type <= kLastResponse) {
    name = kKeywords[type - kResponseEntryOffset], mark = ":";
  } else if (type <= kLastInternal) {
    name = kInternalNames[type - kLastResponse - 1];
  } else {
    name = "UNKNOWN";
  }
  size_t n = 0;
  for (std::string_view piece : {lead, name, mark}) {
    for (char c : piece) prefix.text[n++] = c;
  }
  prefix.length = static_cast<uint8_t>(n);
  return prefix;
}

// Prefixes of types 0 to 121, then "UNKNOWN" for every larger number.
inline constexpr auto kPrefixes = [] {
  std::array<Prefix, kLastInternal + 2> prefixes{};
  for (uint32_t type = 0; type < prefixes.size(); ++type) prefixes[type] = make_prefix(type);
  return prefixes;
}();

constexpr const Prefix &prefix_of(uint32_t type) { return kPrefixes[type <= kLastInternal ? type : kLastInternal + 1]; }

// A record from malloc, zero but for type, without prefix; NULL without memory.
zu_msg *allocate_record(uint32_t type);

// Sets msg->prefix to a copy of its type's prefix; NULL when memory is exhausted.
void apply_prefix_rule(zu_msg *msg);

}  // namespace zu::msg
