// IP-address text helpers over inet_pton.
#include <arpa/inet.h>

#include <cstring>

#include "log/line_texts.h"
#include "log/own_log.h"
#include "util/refused.h"
#include "zu/util.h"

namespace {

// A NULL text is no address (errno EINVAL).
bool parses_as(int af, const char *text, void *out) {
  if (text == nullptr) return zu::refused(false);
  return inet_pton(af, text, out) == 1;
}

bool parses_as(int af, const char *text) {
  // Sixteen bytes hold the larger of the two results inet_pton writes: 4 bytes for AF_INET, 16 for
  // AF_INET6.
  unsigned char scratch[16] = {};
  return parses_as(af, text, scratch);
}

}  // namespace

extern "C" {

ZU_API int is_ip_str(int32_t family, const char *text) {
  switch (family) {
    case ZU_IP_V4: return parses_as(AF_INET, text);
    case ZU_IP_V6: return parses_as(AF_INET6, text);
    case ZU_IP_ANY: return parses_as(AF_INET, text) || parses_as(AF_INET6, text);
    default: return 0;
  }
}

// The result tells the caller how much of out was filled: 4 bytes in network order for ZU_IP_V4,
// 16 for ZU_IP_V6. As the family is not known beforehand, out needs room for 16.
ZU_API int ip_str_to_bin(const char *text, void *out) {
  if (out == nullptr) return zu::refused(0);
  if (parses_as(AF_INET, text, out)) return ZU_IP_V4;
  if (parses_as(AF_INET6, text, out)) return ZU_IP_V6;
  ZU_OWN_LOG(0, ZU_LOG_WARN, zu::log::kSubtagAddress, 1, "(WARNING) wrong format of addr_str:<%s>", zu::shown(text));
  return 0;
}

ZU_API int zu_is_ipv6_prefix_eq_str(const char *a, const char *b) {
  if (a == nullptr) a = "";
  if (b == nullptr) b = "";
  // Two empty or NULL texts count as equal. When just one is empty, inet_pton rejects it below and
  // the answer is 0.
  if (*a == '\0' && *b == '\0') return 1;
  unsigned char first[16] = {};
  unsigned char second[16] = {};
  if (!parses_as(AF_INET6, a, first) || !parses_as(AF_INET6, b, second)) return 0;
  // Eight bytes are the first 64 bits of the address, so two addresses that differ only from the
  // ninth byte on still match.
  return memcmp(first, second, 8) == 0 ? 1 : 0;
}

}  // extern "C"
