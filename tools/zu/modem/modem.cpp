// zu modem: runs a daemon on this host against a scripted modem.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "modem_launch.h"
#include "modem_script.h"
#include "modem_session.h"
#include "zu/log.h"

namespace zu::tool {
namespace {

constexpr std::string_view kHelp =
    "Usage: zu modem [--script FILE] [--timeout DURATION] [--eol none|nul|crlf]\n"
    "                [--json] [--wait] --device PATH -- DAEMON [ARGS...]\n"
    "\n"
    "Runs DAEMON on this host against a scripted modem. DAEMON starts with\n"
    "libzu's zu-modem-preload.so preloaded, which makes PATH its modem channel,\n"
    "for that process alone: opening PATH (zu_mdlk_open) gives a descriptor\n"
    "connected to zu modem, the modem-state query on it answers as the script\n"
    "says, reads and writes carry the lines, and select and poll work on it.\n"
    "The daemon is unchanged and links the real libzu; everything else it does\n"
    "is left alone.\n"
    "\n"
    "The script, one step a line (a line that begins with # is a comment):\n"
    "  send LINE              the modem sends LINE, which the daemon gets as one\n"
    "                         read, ended as --eol says\n"
    "  expect LINE            the next line the daemon writes is LINE; a trailing\n"
    "                         * matches any rest\n"
    "  wait DURATION          DURATION passes: 200ms, 2s, 1.5s\n"
    "  not-ready DURATION     the modem-state query answers 1, not ready, for\n"
    "                         DURATION: at the start, the daemon's open waits\n"
    "  fail-writes N [ERRNO]  the daemon's next N writes fail with ERRNO (EIO by\n"
    "                         default, a name such as EAGAIN or a number); at the\n"
    "                         fifth failure in a row zu_mdlk_write ends the daemon\n"
    "                         with status 2, after 1.5 s of back-off\n"
    "  close                  the modem goes away: the daemon reads the end, and\n"
    "                         an open after it gets a new channel\n"
    "A line the daemon writes ends at a NUL, CR or LF, or at the end of the\n"
    "write. Lines sent before the daemon opens PATH wait for it.\n"
    "\n"
    "Without --script each line typed on standard input is sent (an interactive\n"
    "modem) until its end (Ctrl-D), which ends the session as the end of a script\n"
    "does; the daemon's standard input is /dev/null.\n"
    "\n"
    "  --device PATH        the path that the daemon opens as its channel, as it\n"
    "                       gives it to open\n"
    "  --script FILE        the script\n"
    "  --timeout DURATION   how long an expect waits for its line (default 5s)\n"
    "  --eol none|nul|crlf  what follows each line sent: nothing (the default),\n"
    "                       a NUL, or CR and LF\n"
    "  --json               the session as JSON Lines, one object per line with\n"
    "                       the members of zu log --json (time, pid, tid, channel,\n"
    "                       direction, masked, line, then type, name, kind, prefix,\n"
    "                       params and fields as zu decode gives them), and\n"
    "                       \"refused\" with the error of a write made to fail\n"
    "  --wait               at the end of the script wait for the daemon to end by\n"
    "                       itself; else it gets SIGTERM, and SIGKILL 3 s later\n"
    "\n"
    "The session goes to standard output, a row for each line: time, direction\n"
    "(in: to the daemon, out: from it), type name and line, with the error of a\n"
    "write made to fail; rows with -- tell the rest: the daemon's open and close,\n"
    "its modem-state queries and the answers.\n"
    "\n"
    "Example: a script of the typical exchange, examples/modem/exchange.txt\n"
    "  # The modem enables WiFi calling, then asks for a tunnel.\n"
    "  send zuwifien=1,1,0\n"
    "  expect zuwifien:1,0\n"
    "  send zuattach=1,\"ims\",3,\"epdg.example.net\",0,1,0,0\n"
    "  expect zuattach:1,\"ims\",3,*\n"
    "run with the example daemon:\n"
    "  zu modem --device /dev/zu_modem --script examples/modem/exchange.txt \\\n"
    "    -- ./modem_daemon /dev/zu_modem\n"
    "\n"
    "Exit status: 0 when every expect matched, in order; 1 at the first that did\n"
    "not, with \"line N: expected [LINE], got [LINE]\" (or \"nothing within 5s\")\n"
    "on standard error; 2 for a wrong command line or script, or a DAEMON that\n"
    "cannot be started. How the daemon ended goes to standard error too:\n"
    "\"the daemon (pid N) exited with status 2\".\n";

constexpr std::string_view kFlags[] = {"--json", "--wait"};
constexpr std::string_view kValueFlags[] = {"--device", "--script", "--timeout", "--eol", "--log"};

int usage(const std::string &message) {
  std::fprintf(stderr, "zu modem: %s\nTry 'zu modem --help'.\n", message.c_str());
  return kExitUsage;
}

bool read_file(const std::string &path, std::string &text) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
  bool read = !std::ferror(file);
  std::fclose(file);
  return read;
}

std::optional<std::string> eol_named(std::string_view name) {
  if (name == "none") return "";
  if (name == "nul") return std::string(1, '\0');
  if (name == "crlf") return "\r\n";
  return std::nullopt;
}

int run(const Invocation &invocation) {
  zu_log_disable();  // the tool's own parsing of lines logs nothing
  const std::string_view *device = invocation.value_of("--device");
  if (device == nullptr || device->empty()) return usage("--device PATH is needed");
  if (invocation.operands.empty()) return usage("the daemon to run is missing: -- DAEMON [ARGS...]");
  modem::SessionSettings settings;
  if (const std::string_view *timeout = invocation.value_of("--timeout")) {
    std::optional<modem::Duration> duration = modem::parse_duration(*timeout);
    if (!duration) return usage("--timeout takes a duration such as 200ms or 2s");
    settings.timeout = *duration;
  }
  if (const std::string_view *eol = invocation.value_of("--eol")) {
    std::optional<std::string> bytes = eol_named(*eol);
    if (!bytes) return usage("--eol takes none, nul or crlf");
    settings.eol = *bytes;
  }
  settings.json = invocation.has_flag("--json");
  settings.wait = invocation.has_flag("--wait");
  if (const std::string_view *log = invocation.value_of("--log")) settings.log_path = *log;
  if (const std::string_view *script = invocation.value_of("--script")) {
    std::string path(*script), text, error;
    if (!read_file(path, text)) {
      std::fprintf(stderr, "zu modem: %s: %s\n", path.c_str(), std::strerror(errno));
      return kExitUsage;
    }
    if (!modem::parse_script(text, settings.steps, error)) {
      std::fprintf(stderr, "zu modem: %s: %s\n", path.c_str(), error.c_str());
      return kExitUsage;
    }
  } else {
    settings.interactive = true;
  }
  modem::Launch launch;
  launch.device = std::string(*device);
  launch.argv.assign(invocation.operands.begin(), invocation.operands.end());
  launch.stdin_from_null = settings.interactive;
  std::string error;
  launch.preload = modem::find_preload(error);
  if (launch.preload.empty()) {
    std::fprintf(stderr, "zu modem: %s\n", error.c_str());
    return kExitUsage;
  }
  return modem::run_session(settings, std::move(launch));
}

}  // namespace

const Command kModemCommand{"modem", "run a daemon on this host against a scripted modem", kHelp, kFlags, true, run,
                            kValueFlags};

}  // namespace zu::tool
