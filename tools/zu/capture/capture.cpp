// zu_capture: writes the device log of the full exchange of exchange.h
// between the modem, the offload daemon and an ipsec daemon (a second
// process), as logcat prints it. Every line is one the library logged; a liblog logger hands
// each entry to liblog's own logcat formatter (android_log_formatLogLine).
//
// Usage: zu_capture [-v FORMAT]... [--release] [--bugreport] [--stderr] [--socket NAME]
//   -v FORMAT     a logcat format or modifier (threadtime, brief, time, long,
//                 uid, year, epoch, printable, ...), as logcat -v takes it;
//                 threadtime when none is given
//   --release     run as a release ("user") build: masked lines, no data
//   --bugreport   frame the lines as the system log section of a bug report
//   --stderr      leave the lines to liblog's own logger, which on a host
//                 writes them to standard error
//   --socket NAME the local socket of the two daemons (zu_ipsec), unique
//                 per run when runs may overlap
// The clock starts at 2026-03-14 09:26:53 UTC, so captures differ only by
// the time the exchange itself takes.
#include <android/log.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <string_view>

#include "../build_type_setting.h"
#include "../exchange.h"
#include "logcat_format.h"
#include "zu/zu.hpp"

namespace {

namespace exchange = zu::tool::exchange;
using exchange::Line;
using exchange::Party;

constexpr time_t kClockStart = 1773480413;  // 2026-03-14 09:26:53 UTC
const char *socket_name = "zu_ipsec";
constexpr char kBugreportHeader[] = "------ SYSTEM LOG (logcat -v threadtime -v printable -v uid -d *:v) ------\n";

// How long the ipsec daemon takes to bring a tunnel up, and the modem to
// send its next command: the times between the lines of the capture.
constexpr useconds_t kTunnelSetUpUs = 42000;
constexpr useconds_t kModemPauseUs = 15000;

zu::capture::LogcatFormat *format;
timespec started;

// The capture's clock: the fixed start plus the time elapsed since.
timespec capture_time() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  long nsec = now.tv_nsec - started.tv_nsec;
  time_t sec = kClockStart + (now.tv_sec - started.tv_sec);
  if (nsec < 0) {
    nsec += 1000000000L;
    --sec;
  }
  return {sec, nsec};
}

// Writes all of text to standard output in one write where it can, so that
// the lines of both processes do not interleave.
void write_out(const char *text, size_t size) {
  while (size > 0) {
    ssize_t n = write(STDOUT_FILENO, text, size);
    if (n <= 0) return;
    text += n;
    size -= static_cast<size_t>(n);
  }
}

void logcat_logger(const __android_logger_data *data, const char *message) {
  timespec when = capture_time();
  std::string text = format->format(data->priority, data->tag, message, when.tv_sec, static_cast<int32_t>(when.tv_nsec));
  write_out(text.data(), text.size());
}

// The daemons log every line they receive through the library: masked on a
// release build; otherwise the raw data lines of the transports carry it.
void received(const char *line) {
  zu::msg_ptr msg(zu_msg_parse(line));
  if (msg) zu_msg_sensitive_print(msg.get(), line);
}

// Takes one message from fd with a time-out of timeout_ms; "" when none came.
std::string receive(int fd, long timeout_ms) {
  char buffer[512];
  int length = 0;
  timeval timeout{timeout_ms / 1000, (timeout_ms % 1000) * 1000};
  if (zu_sock_recv(fd, socket_name, buffer, sizeof buffer, &length, &timeout, ZU_SOCK_RECV_MESSAGE) != 0) return "";
  return buffer;
}

void send_line(int fd, const char *line) { zu_sock_send(fd, socket_name, const_cast<char *>(line), 0); }

// The ipsec daemon: takes the lines of the exchange sent to it, gives the
// answers the exchange has for it, and hangs up after the last line.
[[noreturn]] void ipsec_daemon(int server) {
  int peer = accept(server, nullptr, nullptr);
  for (const Line &line : exchange::kLines) {
    if (line.to == Party::kIpsecDaemon) {
      std::string got = receive(peer, 2000);
      if (got.empty()) break;
      received(got.c_str());
    } else if (line.from == Party::kIpsecDaemon && line.text != nullptr) {
      usleep(kTunnelSetUpUs);
      send_line(peer, line.text);
    }
  }
  close(peer);
  _exit(0);
}

// The modem's end of the channel: sends a command, returns what came back.
void modem_sends(int modem, const char *line) {
  usleep(kModemPauseUs);
  if (write(modem, line, std::strlen(line)) < 0) std::perror("modem");
}

std::string modem_reads(int channel) {
  char buffer[512];
  int n = zu_mdlk_read(channel, buffer, sizeof buffer - 1);
  buffer[n > 0 ? n : 0] = '\0';
  received(buffer);
  return buffer;
}

void daemon_writes(int channel, const char *line) { zu_mdlk_write(channel, const_cast<char *>(line), std::strlen(line) + 1); }

// The offload daemon, and the modem at the other end of its channel: the
// whole exchange, then the last line twice more to the ipsec daemon, which
// has hung up: two failed sends.
void offload_daemon(int modem, int channel, pid_t ipsec) {
  int ipsec_fd = zu_sock_client_connect(socket_name, 0);
  for (const Line &line : exchange::kLines) {
    if (line.from == Party::kModem) {
      modem_sends(modem, line.text);
      modem_reads(channel);
    } else if (line.to == Party::kModem) {
      daemon_writes(channel, line.text);
    } else if (line.to == Party::kIpsecDaemon) {
      send_line(ipsec_fd, line.text);
    } else if (line.text == nullptr) {
      receive(ipsec_fd, 100);  // the ipsec daemon does not answer: a time-out
    } else {
      received(receive(ipsec_fd, 1000).c_str());
    }
  }
  waitpid(ipsec, nullptr, 0);
  const Line &last = std::end(exchange::kLines)[-1];
  send_line(ipsec_fd, last.text);
  send_line(ipsec_fd, last.text);
  close(ipsec_fd);
}

int usage() {
  std::fprintf(stderr, "Usage: zu_capture [-v FORMAT]... [--release] [--bugreport] [--stderr] [--socket NAME]\n");
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  zu::capture::LogcatFormat chosen_format;
  format = &chosen_format;
  bool release = false;
  bool bugreport = false;
  bool to_stderr = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (arg == "--release") {
      release = true;
    } else if (arg == "--stderr") {
      to_stderr = true;
    } else if (arg == "--bugreport") {
      bugreport = true;
    } else if (arg == "--socket" && i + 1 < argc) {
      socket_name = argv[++i];
    } else if (arg == "-v" && i + 1 < argc) {
      if (!format->add(argv[++i])) return usage();
    } else {
      return usage();
    }
  }
  if (bugreport) {
    for (const char *name : {"threadtime", "printable", "uid"}) format->add(name);
  }
  setenv("TZ", "UTC", 1);
  tzset();
  if (!zu::tool::set_build_type(release ? "user" : "userdebug")) {
    std::fprintf(stderr, "zu_capture: the build type cannot be set here\n");
    return 1;
  }
  signal(SIGPIPE, SIG_IGN);
  clock_gettime(CLOCK_MONOTONIC, &started);
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  if (!to_stderr) __android_log_set_logger(logcat_logger);
  zu_log_init(4);

  if (bugreport) write_out(kBugreportHeader, sizeof kBugreportHeader - 1);
  if (!to_stderr) write_out("--------- beginning of main\n", 28);
  int ends[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, ends) != 0) return 1;
  int server = zu_sock_server_create(socket_name, 0, 1);
  if (server < 0) return 1;
  pid_t ipsec = fork();
  if (ipsec == 0) {
    zu_log_register_id(thrd_current(), 2, 1);
    ipsec_daemon(server);
  }
  close(server);
  zu_log_register_id(thrd_current(), 1, 1);
  offload_daemon(ends[0], ends[1], ipsec);
  if (bugreport) write_out("------ 0.012s was the duration of 'SYSTEM LOG' ------\n", 55);
  return 0;
}
