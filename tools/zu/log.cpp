// zu log: the protocol traffic in Android device logs, as a timeline, JSON
// Lines, a summary or a sequence diagram.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "command.h"
#include "log_json.h"
#include "log_sequence.h"
#include "log_summary.h"
#include "log_timeline.h"
#include "stream.h"

namespace zu::tool {
namespace {

constexpr std::string_view kHelp =
    "Usage: zu log [--json | --summary] [--svg FILE] [FILE...]\n"
    "\n"
    "Reads Android log text (standard input when no FILE is given): logcat\n"
    "output in the threadtime, brief, time or long format, with any of the\n"
    "uid, year, epoch, usec, nsec, zone and printable modifiers; the system\n"
    "log section of a bug report; or the layout this host's liblog writes to\n"
    "standard error. Finds libzu's lines (tag " ZU_LOG_TAG ") and the protocol\n"
    "lines they carry:\n"
    "  the data line of zu_mdlk_write     channel modem, direction out\n"
    "  Tx/Rx socket lines and Data:[...]  the socket's name, out or in\n"
    "  zu_msg_sensitive_print lines       masked, channel and direction unknown\n"
    "and decodes each with zu_msg_parse. Every other line is passed over.\n"
    "With -v printable, logcat writes the bytes outside printable ASCII as\n"
    "\\xHH; they stay so in the line and its fields.\n"
    "\n"
    "The default output is a timeline, one row per message: time, pid,\n"
    "channel, direction, type name and the fields in short.\n"
    "  --json     one JSON object per message (JSON Lines): time, pid, tid,\n"
    "             channel, direction (\"out\", \"in\" or null), masked, line,\n"
    "             then type, name, kind, prefix, fields and params as zu decode\n"
    "             gives them; hidden lists the fields a masked line hides (their\n"
    "             values are null); a line the log cut short has \"cut\":true and\n"
    "             is not decoded; one that does not decode has an \"error\".\n"
    "  --summary  the messages per channel by type; each command with its answer\n"
    "             (same keyword, same process and channel, in order) and the time\n"
    "             between them; commands without an answer; lines that did not\n"
    "             decode; the library's warnings and errors, counted, with the\n"
    "             time of the first.\n"
    "  --svg FILE also writes a sequence diagram of the messages to FILE.\n"
    "\n"
    "Exit status: 0; 1 when some line could not be decoded (cut short by the\n"
    "log, or without a known keyword) or a file could not be read.\n";

constexpr std::string_view kFlags[] = {"--json", "--summary"};
constexpr std::string_view kValueFlags[] = {"--svg"};

// Reads one input through a reader of its own into sink; false, with a
// message on standard error, when it could not be read.
bool read_input(int fd, const std::string &name, logread::LogSink &sink, logread::ReadCounts &counts) {
  logread::LogReader reader(sink, name);
  bool read = logread::read_stream(fd, reader);
  if (!read) std::fprintf(stderr, "zu log: %s: %s\n", name.c_str(), std::strerror(errno));
  counts.messages += reader.counts().messages;
  counts.undecoded += reader.counts().undecoded;
  return read;
}

int run(const Invocation &invocation) {
  zu_log_disable();  // the tool reports bad lines itself
  TimelineSink timeline;
  JsonSink json;
  SummarySink summary;
  logread::LogSink *output = &timeline;
  if (invocation.has_flag("--summary")) {
    output = &summary;
  } else if (invocation.has_flag("--json")) {
    output = &json;
  }
  std::vector<logread::LogSink *> sinks{output};
  std::optional<DiagramSink> diagram;
  if (const std::string_view *svg = invocation.value_of("--svg")) sinks.push_back(&diagram.emplace(std::string(*svg)));
  logread::SinkFan sink(std::move(sinks));

  bool all_read = true;
  logread::ReadCounts counts;
  if (invocation.operands.empty()) all_read = read_input(STDIN_FILENO, "-", sink, counts);
  for (std::string_view operand : invocation.operands) {
    std::string path(operand);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "zu log: %s: %s\n", path.c_str(), std::strerror(errno));
      all_read = false;
      continue;
    }
    all_read = read_input(fd, path, sink, counts) && all_read;
    close(fd);
  }
  if (!sink.end()) return kExitBadInput;
  return all_read && counts.undecoded == 0 ? kExitOk : kExitBadInput;
}

}  // namespace

// The options that take a value come last, after run, apart from the plain flags.
const Command kLogCommand{"log", "protocol traffic in Android device logs (logcat, bug reports)", kHelp, kFlags, true,
                          run, kValueFlags};

}  // namespace zu::tool
