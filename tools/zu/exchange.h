// The typical exchange between the modem, the offload daemon and the IPsec
// daemon: its protocol lines in order, and who sends each to whom. zu_capture
// runs all of it for the sample device logs of examples/; zu demo runs the
// attach, from the modem's command to the offload daemon's answer, with checks.
#pragma once

namespace zu::tool::exchange {

enum class Party { kModem, kOffloadDaemon, kIpsecDaemon };

struct Line {
  Party from;
  Party to;
  // nullptr for an answer that is awaited and not given: the wait times out.
  const char *text;
};

inline constexpr Line kSimImsi{Party::kModem, Party::kOffloadDaemon, "zusimimsi=1,\"001010123456789\""};
inline constexpr Line kSimImsiAnswer{Party::kOffloadDaemon, Party::kModem, "zusimimsi:1,0"};
inline constexpr Line kAttach{Party::kModem, Party::kOffloadDaemon,
                              "zuattach=1,\"ims\",3,\"epdg.example.net\",0,1,0,0"};
inline constexpr Line kIpsecAttach{
    Party::kOffloadDaemon, Party::kIpsecDaemon,
    "ipsecattach=1,0,3,0,\"epdg.example.net\",\"0001010123456789@nai.epc.mnc001.mcc001.3gppnetwork.org\",1"};
inline constexpr Line kIpsecAttachAnswer{Party::kIpsecDaemon, Party::kOffloadDaemon, "ipsecattach:ok"};
inline constexpr Line kPcscf{Party::kOffloadDaemon, Party::kModem,
                             "+zupcscf:1,\"ims\",0,2,1,\"2001:db8::1\",\"2001:db8::2\",\"198.51.100.7\""};
inline constexpr Line kAttachAnswer{Party::kOffloadDaemon, Party::kModem, "zuattach:1,\"ims\",3,0"};
inline constexpr Line kDpd{Party::kModem, Party::kOffloadDaemon, "zudpd=1,30"};
inline constexpr Line kIpsecDpd{Party::kOffloadDaemon, Party::kIpsecDaemon, "ipsecdpd=1,0,30"};
inline constexpr Line kIpsecDpdNoAnswer{Party::kIpsecDaemon, Party::kOffloadDaemon, nullptr};
inline constexpr Line kDpdAnswer{Party::kOffloadDaemon, Party::kModem, "zudpd:1,0,30"};
// The IPsec daemon hangs up on it: the exchange ends here.
inline constexpr Line kIpsecDetach{Party::kOffloadDaemon, Party::kIpsecDaemon, "ipsecdetach=1,0,0"};

// The whole exchange, step by step.
inline constexpr Line kLines[] = {
    // The SIM's identity.
    kSimImsi,
    kSimImsiAnswer,
    // The attach, with the tunnel the IPsec daemon brings up and the P-CSCF
    // addresses the modem is given before its answer.
    kAttach,
    kIpsecAttach,
    kIpsecAttachAnswer,
    kPcscf,
    kAttachAnswer,
    // Dead peer detection.
    kDpd,
    kIpsecDpd,
    kIpsecDpdNoAnswer,
    kDpdAnswer,
    // The detach.
    kIpsecDetach,
};

}  // namespace zu::tool::exchange
