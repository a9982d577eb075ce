// The keyword table, the internal names and the prefix of every type number.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "zu/msg.h"

namespace zu::msg {

// Types 0 to IND_DETACH are indications, then come the commands, then their
// responses in the same order, then the internal types.
inline constexpr uint32_t kLastIndication = IND_DETACH;
inline constexpr uint32_t kLastCommand = CMD_RESET;
inline constexpr uint32_t kLastResponse = RSP_RESET;
inline constexpr uint32_t kLastInternal = INTERNAL_WIFI_NATT;

// Keyword entry e names indication e, command e + kCommandShift and response
// e + kResponseShift. The last three indications share their keywords with
// the first commands, so the commands' entries begin at kFirstSharedEntry.
inline constexpr uint32_t kCommandShift = CMD_ATTACH - IND_ATTACH;
inline constexpr uint32_t kResponseShift = RSP_ATTACH - IND_ATTACH;
inline constexpr uint32_t kFirstSharedEntry = IND_ATTACH;
inline constexpr uint32_t kLastEntry = kLastCommand - kCommandShift;
static_assert(kLastResponse - kResponseShift == kLastEntry, "every command has its response");

inline constexpr std::array<const char *, kLastEntry + 1> kKeywords = {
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
    "zuimscfg",           "zureset"};
static_assert(std::ranges::find(kKeywords, nullptr) == kKeywords.end(), "one keyword for every entry");

// Names of the internal types, from INTERNAL_NEXT_EPDG on.
inline constexpr std::array<const char *, kLastInternal - kLastResponse> kInternalNames = {
    "INTERNAL_NEXT_EPDG", "INTERNAL_ATTACH_TO",  "INTERNAL_DETACH_TO",
    "INTERNAL_UNLOCK",    "INTERNAL_PDN_DETACH", "INTERNAL_WIFI_NATT"};

// A prefix text with room for the longest one ("ipsecikedecryptadd=").
struct Prefix {
  char text[24];
};

constexpr Prefix make_prefix(uint32_t type) {
  Prefix prefix{};
  std::string_view lead;
  std::string_view name;
  std::string_view mark;
  if (type <= kLastIndication) {
    lead = "+", name = kKeywords[type], mark = ":";
  } else if (type <= kLastCommand) {
    name = kKeywords[type - kCommandShift], mark = "=";
  } else if (type <= kLastResponse) {
    name = kKeywords[type - kResponseShift], mark = ":";
  } else if (type <= kLastInternal) {
    name = kInternalNames[type - INTERNAL_NEXT_EPDG];
  } else {
    name = "UNKNOWN";
  }
  size_t n = 0;
  for (std::string_view piece : {lead, name, mark}) {
    for (char c : piece) prefix.text[n++] = c;
  }
  return prefix;
}

// The prefix of every type, then "UNKNOWN" for every larger number.
inline constexpr auto kPrefixes = [] {
  std::array<Prefix, kLastInternal + 2> prefixes{};
  for (uint32_t type = 0; type < prefixes.size(); ++type) prefixes[type] = make_prefix(type);
  return prefixes;
}();

constexpr const Prefix &prefix_of(uint32_t type) { return kPrefixes[type <= kLastInternal ? type : kLastInternal + 1]; }

}  // namespace zu::msg
