// zu demo: the typical exchange between the modem, the offload daemon and the
// IPsec daemon, run on this machine through libzu's public interface only.
// A socket pair stands in for the modem's channel device.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "build_type_setting.h"
#include "command.h"
#include "exchange.h"
#include "standard_output.h"
#include "zu/zu.hpp"

namespace zu::tool {
namespace {

constexpr std::string_view kHelp =
    "Usage: zu demo\n"
    "\n"
    "Runs the typical exchange end to end, through libzu's public interface:\n"
    "  1. the modem sends a CMD_ATTACH line on its channel (a socket pair\n"
    "     stands in for the channel device, which zu_mdlk_open needs);\n"
    "  2. the offload daemon reads it with zu_mdlk_read, parses it with\n"
    "     zu_msg_parse and logs it with zu_msg_sensitive_print;\n"
    "  3. it builds CMD_IPSECATTACH with zu_msg_build and forwards the\n"
    "     ipsecattach= line to the IPsec daemon over a local socket\n"
    "     (zu_sock_server_create, zu_sock_client_connect, zu_sock_send,\n"
    "     zu_sock_recv in message mode), which answers ipsecattach:ok;\n"
    "  4. it builds RSP_ATTACH with zu_msg_build and writes it to the modem\n"
    "     with zu_mdlk_write.\n"
    "The exchange runs twice: as a build that is not a release build, where\n"
    "the daemons log protocol lines themselves, and as a release (\"user\")\n"
    "build, where libzu logs them masked and leaves raw data out. A logged\n"
    "protocol line ends with its length, as in (45); a line of a type without\n"
    "sensitive parameters, like zuattach=, is logged whole on both builds.\n"
    "\n"
    "The steps are told on standard output; the library's log lines go to the\n"
    "Android log, which on a host is standard error. Ends with a summary of\n"
    "the checks; exit status 0 when all of them passed, else 1.\n";

// The identity the offload daemon puts into the ipsecattach= line it builds.
constexpr char kIdentity[] = "0001010123456789@nai.epc.mnc001.mcc001.3gppnetwork.org";

// Tells one step on standard output, flushed so that it stays in order with
// the log lines on standard error.
void say(const char *who, const char *fmt, ...) __attribute__((format(printf, 2, 3)));
void say(const char *who, const char *fmt, ...) {
  // Pads who to 16 columns, the length of "[offload daemon]", so that the texts of the steps line
  // up.
  print_out("  %-16s ", who);
  va_list args;
  va_start(args, fmt);
  std::vprintf(fmt, args);
  va_end(args);
  std::putchar('\n');
  flush_out();  // and a failed write above ends the process here
}

struct Check {
  std::string what;
  bool passed;
};

// One run of the exchange and what it checked.
class Pass {
 public:
  explicit Pass(bool release) : release_(release) {}

  bool release() const { return release_; }
  // The exchange went through to its end with every check passed.
  bool completed() const {
    // Both conditions are needed: all_of is true for an empty list, and the result of the check in
    // log_line stops nothing, so a pass can reach its end with a failed check.
    return reached_end_ && std::all_of(checks_.begin(), checks_.end(), [](const Check &c) { return c.passed; });
  }
  void set_reached_end(bool reached_end) { reached_end_ = reached_end; }
  const std::vector<Check> &checks() const { return checks_; }

  // Records a check; returns whether it passed, so a step can stop early.
  bool check(const std::string &what, bool passed) {
    checks_.push_back({what, passed});
    if (!passed) say("FAILED", "%s", what.c_str());
    return passed;
  }

 private:
  bool release_;
  bool reached_end_ = false;
  // In the order they were made. The summary matches the checks of two passes by index, not by
  // text, so both builds must run the same checks in the same order.
  std::vector<Check> checks_;
};

// Owns one file descriptor and closes it when it goes out of scope, which is how each early return
// in run_exchange cleans up. A negative value means that it holds none.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() {
    if (fd_ >= 0) close(fd_);
  }
  // A copy would close the same descriptor number a second time, perhaps after it was reused for
  // another file.
  Descriptor(const Descriptor &) = delete;
  Descriptor &operator=(const Descriptor &) = delete;
  int get() const { return fd_; }
  // Takes ownership of fd and closes the one held before; fd must not be that same descriptor,
  // which would be kept after being closed.
  void reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
  }

 private:
  int fd_ = -1;
};

// A null never matches, not even another null, so parser fields that may hold no text can be
// passed without a test before.
bool same_text(const char *a, const char *b) { return a != nullptr && b != nullptr && std::strcmp(a, b) == 0; }

// What a daemon does with a line it received: libzu logs it masked on a
// release build; otherwise the daemon logs it whole itself.
void log_line(Pass &pass, const char *who, const zu_msg *msg, const char *line) {
  int logged = zu_msg_sensitive_print(msg, line);
  if (logged) {
    say(who, "zu_msg_sensitive_print logged the line (release build)");
  } else {
    say(who, "zu_msg_sensitive_print returned 0: not a release build, the daemon logs the line");
    ZU_LOG(1, ZU_LOG_INFO, "[ZUA]", 1, "line: [%s](%d)", line, static_cast<int>(std::strlen(line)));
  }
  // The expected result follows the build type the library reported for this pass: 1 on a release
  // build, 0 otherwise. log_line returns nothing, so a mismatch is recorded and the exchange goes
  // on.
  pass.check(std::string(who) + ": zu_msg_sensitive_print logs only on a release build",
             logged == (pass.release() ? 1 : 0));
}

// Receives one message on fd, as a daemon does, with a one-second time-out.
bool receive_message(Pass &pass, const char *who, int fd, const char *name, const char *expected, char *buf,
                     int size) {
  int rxlen = 0;
  timeval timeout{1, 0};
  int result = zu_sock_recv(fd, name, buf, size, &rxlen, &timeout, ZU_SOCK_RECV_MESSAGE);
  // The caller's buffer is not initialized, so its text is printed only after a successful
  // receive.
  say(who, "zu_sock_recv (message mode): %d, %d bytes: %s", result, rxlen, result == 0 ? buf : "-");
  // The result is tested first, so buf is not read after a failure. The length counts the closing
  // NUL: "ipsecattach:ok" has 14 characters and must arrive as 15 bytes.
  return pass.check(std::string(who) + ": one whole message with its NUL arrived",
                    result == 0 && same_text(buf, expected) && rxlen == static_cast<int>(std::strlen(expected)) + 1);
}

// The second daemon: takes the forwarded command and answers it.
bool ipsec_daemon(Pass &pass, int fd, const char *name, const char *expected) {
  const char *who = "[ipsec daemon]";
  char line[512];
  if (!receive_message(pass, who, fd, name, expected, line, sizeof line)) return false;
  msg_ptr command(zu_msg_parse(line));
  if (!pass.check("[ipsec daemon]: the line parses as CMD_IPSECATTACH",
                  command && command->type == CMD_IPSECATTACH &&
                      same_text(command->body.cmd_ipsecattach.p6, kIdentity))) {
    return false;
  }
  log_line(pass, who, command.get(), line);
  msg_ptr answer(zu_msg_create(RSP_IPSECATTACH));
  char out[64] = "";
  if (!pass.check("[ipsec daemon]: zu_msg_build gives ipsecattach:ok",
                  answer && zu_msg_build(answer.get(), out, sizeof out) == 1 &&
                      same_text(out, exchange::kIpsecAttachAnswer.text))) {
    return false;
  }
  say(who, "answers with zu_sock_send: %s", out);
  return pass.check("[ipsec daemon]: the answer is sent", zu_sock_send(fd, name, out, 0) == 0);
}

// The modem's channel: the daemon's end is non-blocking, as zu_mdlk_open
// leaves a channel descriptor.
bool open_channel(Pass &pass, Descriptor &modem, Descriptor &daemon) {
  int ends[2];
  if (!pass.check("a socket pair stands in for the modem channel",
                  socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) == 0)) {
    return false;
  }
  // Handed over before the next check, so both ends are closed even when that check fails.
  modem.reset(ends[0]);
  daemon.reset(ends[1]);
  // F_SETFL replaces the status flags, so the present ones are read and O_NONBLOCK is added to
  // them. The modem's end stays blocking.
  return pass.check("the daemon's end of the channel is non-blocking",
                    fcntl(daemon.get(), F_SETFL, fcntl(daemon.get(), F_GETFL) | O_NONBLOCK) == 0);
}

// Runs the exchange; true when it went through to the end.
bool run_exchange(Pass &pass, const std::string &socket_name) {
  const char *daemon = "[offload daemon]";
  const char *name = socket_name.c_str();

  Descriptor modem, channel;
  if (!open_channel(pass, modem, channel)) return false;
  const char *attach_line = exchange::kAttach.text;
  say("[modem]", "sends %s", attach_line);
  ssize_t length = static_cast<ssize_t>(std::strlen(attach_line));
  if (!pass.check("[modem]: the line is sent", write(modem.get(), attach_line, length) == length)) {
    return false;
  }

  char line[512];
  int n = zu_mdlk_read(channel.get(), line, sizeof line - 1);
  line[n > 0 ? n : 0] = '\0';
  say(daemon, "zu_mdlk_read: %d bytes", n);
  if (!pass.check("[offload daemon]: zu_mdlk_read gives the modem's line", same_text(line, attach_line))) return false;

  msg_ptr attach(zu_msg_parse(line));
  if (!pass.check("[offload daemon]: the line parses as CMD_ATTACH", attach && attach->type == CMD_ATTACH)) return false;
  const auto &fields = attach->body.cmd_attach;
  say(daemon, "zu_msg_parse: type %u CMD_ATTACH, prefix %s, p1 %u, p2 \"%s\", p3 %u, p4 \"%s\"", attach->type,
      attach->prefix, fields.p1, fields.p2, fields.p3, fields.p4);
  if (!pass.check("[offload daemon]: the fields hold the parameters",
                  fields.p1 == 1 && same_text(fields.p2, "ims") && fields.p3 == 3 &&
                      same_text(fields.p4, "epdg.example.net"))) {
    return false;
  }
  log_line(pass, daemon, attach.get(), line);

  Descriptor server(zu_sock_server_create(name, 0, 4));
  Descriptor client(zu_sock_client_connect(name, 0));
  Descriptor peer(server.get() >= 0 ? accept4(server.get(), nullptr, nullptr, SOCK_CLOEXEC) : -1);
  say(daemon, "connected to the ipsec daemon on local socket \"%s\"", name);
  if (!pass.check("the two daemons are connected over a local socket", client.get() >= 0 && peer.get() >= 0)) return false;

  // Built by the library, which refuses a text that would add parameters
  // to the line (a double quote in the ePDG's name), never by hand.
  msg_ptr command(zu_msg_create(CMD_IPSECATTACH));
  std::string identity = kIdentity;
  if (command) command->body.cmd_ipsecattach = {fields.p1, 0, fields.p3, 0, fields.p4, identity.data(), 1};
  char forward[512] = "";
  if (!pass.check("[offload daemon]: zu_msg_build gives the ipsecattach= line",
                  command && zu_msg_build(command.get(), forward, sizeof forward) == 1 &&
                      same_text(forward, exchange::kIpsecAttach.text))) {
    return false;
  }
  say(daemon, "forwards with zu_sock_send: %s", forward);
  if (!pass.check("[offload daemon]: the command is sent", zu_sock_send(client.get(), name, forward, 0) == 0)) return false;
  if (!ipsec_daemon(pass, peer.get(), name, forward)) return false;

  char reply[64];
  if (!receive_message(pass, daemon, client.get(), name, exchange::kIpsecAttachAnswer.text, reply, sizeof reply)) {
    return false;
  }
  msg_ptr answer(zu_msg_parse(reply));
  if (!pass.check("[offload daemon]: the answer parses as RSP_IPSECATTACH",
                  answer && answer->type == RSP_IPSECATTACH)) {
    return false;
  }

  msg_ptr response(zu_msg_create(RSP_ATTACH));
  if (response) {
    response->body.ind_oos.p1 = fields.p1;
    response->body.ind_oos.p2 = fields.p2;
    response->body.ind_oos.p3 = fields.p3;
    response->body.ind_oos.p4 = 0;
  }
  char out[128] = "";
  if (!pass.check("[offload daemon]: zu_msg_build gives the RSP_ATTACH line",
                  response && zu_msg_build(response.get(), out, sizeof out) == 1 &&
                      same_text(out, exchange::kAttachAnswer.text))) {
    return false;
  }
  say(daemon, "answers the modem with zu_mdlk_write: %s", out);
  zu_mdlk_write(channel.get(), out, static_cast<int>(std::strlen(out)));  // retries, or ends the process

  char received[128];
  ssize_t got = read(modem.get(), received, sizeof received - 1);
  received[got > 0 ? got : 0] = '\0';
  say("[modem]", "receives %s", received);
  return pass.check("[modem]: the answer arrived whole", same_text(received, exchange::kAttachAnswer.text));
}

const char *outcome(const Pass &pass, size_t index) {
  // The pass stopped before it made this check.
  if (index >= pass.checks().size()) return "-";
  return pass.checks()[index].passed ? "ok" : "FAILED";
}

// A summary row: the check in 70 columns, then one 12-column cell per build.
void print_row(const std::string &what, const std::vector<const char *> &cells) {
  char cell_text[16];
  std::string row = "  " + what;
  // Taking the larger size keeps a text over 70 characters whole, where a plain resize to 72 would
  // cut it; its cells then move to the right.
  row.resize(std::max<size_t>(row.size(), 72), ' ');
  for (const char *cell : cells) {
    // A space, 12 columns and the NUL take 14 of the 16 bytes; the longest cell text,
    // "non-release", has 11 characters.
    std::snprintf(cell_text, sizeof cell_text, " %-12s", cell);
    row += cell_text;
  }
  // Drops the padding after the last cell.
  row.erase(row.find_last_not_of(' ') + 1);
  write_line(row);
}

// One row per check, one column per build; a pass that stopped early has
// no entry for the checks after the failed one.
void print_summary(const std::vector<Pass> &passes) {
  std::vector<const char *> header;
  for (const Pass &pass : passes) header.push_back(pass.release() ? "release" : "non-release");
  write_out("\n== Summary\n");
  print_row("check", header);
  // The pass with the most checks supplies the row texts; passes must not be empty. If one pass
  // stops at the connection, its eighth check, and the other makes all 18, there are 18 rows and
  // the first shows "-" from the ninth on.
  const Pass &longest = *std::max_element(passes.begin(), passes.end(), [](const Pass &a, const Pass &b) {
    return a.checks().size() < b.checks().size();
  });
  for (size_t i = 0; i < longest.checks().size(); ++i) {
    std::vector<const char *> cells;
    for (const Pass &pass : passes) cells.push_back(outcome(pass, i));
    print_row(longest.checks()[i].what, cells);
  }
}

int run(const Invocation &) {
  write_out("The typical exchange: modem -> offload daemon -> ipsec daemon -> offload daemon -> modem.\n"
            "zu_mdlk_open needs the modem's channel device; a socket pair stands in for it.\n");
  std::vector<Pass> passes;
  for (const char *build_type : {"userdebug", "user"}) {
    bool set = set_build_type(build_type);
    // The pass takes the build type that the library reports, not the one asked for, so its
    // expectations hold where the type cannot be set. The reference is good until the next
    // emplace_back, which may move the passes.
    Pass &pass = passes.emplace_back(is_ap_load_type("user") == 1);
    print_out("\n== %s build%s\n", pass.release() ? "release (\"user\")" : "non-release",
              set ? "" : " (the device's own build type: it cannot be set here)");
    flush_out();
    // The process id keeps runs side by side apart, the count keeps the two passes apart: process
    // 4321 uses zu_demo.4321.1 and zu_demo.4321.2.
    std::string socket_name = "zu_demo." + std::to_string(getpid()) + "." + std::to_string(passes.size());
    pass.set_reached_end(run_exchange(pass, socket_name));
  }

  print_summary(passes);
  bool all_passed = true;
  for (const Pass &pass : passes) all_passed = all_passed && pass.completed();
  write_line(all_passed ? "The exchange went through on both builds." : "The exchange FAILED.");
  // A failed check shares status 1 with bad input in other commands.
  return all_passed ? kExitOk : kExitBadInput;
}

}  // namespace

// The demo accepts neither flags nor operands, so run ignores its invocation.
const Command kDemoCommand{"demo", "run the typical exchange end to end (modem, two daemons)", kHelp, {}, false, run};

}  // namespace zu::tool
