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
#include "log_report.h"
#include "log_sequence.h"
#include "log_summary.h"
#include "log_timeline.h"
#include "standard_output.h"
#include "stream.h"

namespace zu::tool {
namespace {

constexpr std::string_view kHelp =
    "Usage: zu log [--json | --summary] [--svg FILE] [FILE...]\n"
    "\n"
    "Reads Android log text (standard input when no FILE is given): logcat\n"
    "output in the threadtime, brief, time, long, tag, process, thread or raw\n"
    "format, with any of the uid, year, epoch, usec, nsec, zone, printable and\n"
    "color modifiers; the system log section of a bug report; or the layout\n"
    "this host's liblog writes to standard error. Text in UTF-8 (a byte-order\n"
    "mark is taken off) or in UTF-16 behind its byte-order mark, as PowerShell\n"
    "saves it; lines may end with CR LF. Finds libzu's own entries (tag\n"
    ZU_LOG_TAG "; in the thread and raw formats, which show no tag, a line that\n"
    "begins with one of the library's sub-tags) and the protocol lines they\n"
    "carry:\n"
    "  the data line of zu_mdlk_write     channel modem, direction out\n"
    "  Tx/Rx socket lines and Data:[...]  the socket's name, out or in\n"
    "  zu_msg_sensitive_print lines       masked, channel and direction unknown\n"
    "and decodes each with zu_msg_parse. Every other line is passed over, also\n"
    "one of another tag that quotes a line of the library. A data line belongs\n"
    "to the traffic line of its own thread (by thread id, or else by thread\n"
    "tag [PSa:b]) whose byte count agrees with it. A clock that goes back, a\n"
    "logcat started again or a new section of a bug report starts a new\n"
    "segment: no pairing crosses one. In a bug report an entry that repeats\n"
    "one of an earlier section (a tombstone's tail of the log) is passed over.\n"
    "With -v printable, logcat writes the bytes outside printable ASCII as\n"
    "\\xHH; they stay so in the line and its fields.\n"
    "\n"
    "The default output is a timeline, one row per message: time, pid,\n"
    "channel, direction, type name and the fields in short; the file first\n"
    "when there are several.\n"
    "  --json     one JSON object per message (JSON Lines): file, time, pid,\n"
    "             tid, channel, direction (\"out\", \"in\" or null), masked, line,\n"
    "             then type, name, kind, prefix, fields and params as zu decode\n"
    "             gives them; hidden lists the fields a masked line hides (their\n"
    "             values are null); a line the log cut short has \"cut\":true and\n"
    "             is not decoded; one that does not decode has an \"error\"; a\n"
    "             data line that more than one traffic line could own has\n"
    "             \"ambiguous\":true and no channel.\n"
    "  --summary  the messages per channel by type; each command with its answer\n"
    "             (same keyword, same file, segment, process and channel, in\n"
    "             order) and the time between them; commands without an answer;\n"
    "             lines that did not decode; the library's warnings and errors,\n"
    "             counted, with the time of the first.\n"
    "  --svg FILE also writes a sequence diagram of the messages to FILE.\n"
    "\n"
    "Exit status: 0; 1 when some line could not be decoded (cut short by the\n"
    "log, or without a known keyword), a line was longer than a log entry\n"
    "(reported with its line number), a file held lines of the library none\n"
    "of which could be read (said on standard error), or a file could not be\n"
    "read.\n";

constexpr std::string_view kFlags[] = {"--json", "--summary"};
constexpr std::string_view kValueFlags[] = {"--svg"};

// Reads one input through a reader of its own into sink. False when it
// could not be read wholly: a read error, a line that did not decode or
// could not be read, or lines of the library none of which could be read;
// all but the lines that did not decode are said on standard error.
bool read_input(int fd, const std::string &name, logread::LogSink &sink) {
  logread::LogReader reader(sink, name);
  if (!logread::read_stream(fd, reader)) {
    std::fprintf(stderr, "zu log: %s: %s\n", name.c_str(), std::strerror(errno));
    return false;
  }
  const logread::ReadCounts &counts = reader.counts();
  if (counts.library_lines > 0 && counts.entries == 0) {
    std::fprintf(stderr,
                 "zu log: %s: %zu lines carry the library's tag or sub-tags, but none is in a layout zu log "
                 "reads\n",
                 name.c_str(), counts.library_lines);
    return false;
  }
  return counts.undecoded == 0 && counts.unreadable == 0;
}

int run(const Invocation &invocation) {
  zu_log_disable();  // the tool reports bad lines itself
  bool several = invocation.operands.size() > 1;
  TimelineSink timeline(several);
  JsonSink json;
  SummarySink summary(several);
  ReportSink report;
  logread::LogSink *output = &timeline;
  if (invocation.has_flag("--summary")) {
    output = &summary;
  } else if (invocation.has_flag("--json")) {
    output = &json;
  }
  std::vector<logread::LogSink *> sinks{output, &report};
  std::optional<DiagramSink> diagram;
  if (const std::string_view *svg = invocation.value_of("--svg")) sinks.push_back(&diagram.emplace(std::string(*svg)));
  logread::SinkFan sink(std::move(sinks));

  bool all_read = true;
  if (invocation.operands.empty()) all_read = read_input(STDIN_FILENO, "-", sink);
  for (std::string_view operand : invocation.operands) {
    std::string path(operand);
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
      std::fprintf(stderr, "zu log: %s: %s\n", path.c_str(), std::strerror(errno));
      all_read = false;
      continue;
    }
    all_read = read_input(fd, path, sink) && all_read;
    close(fd);
  }
  bool ended = sink.end();
  return all_read && ended ? kExitOk : kExitBadInput;
}

}  // namespace

const Command kLogCommand{"log", "protocol traffic in Android device logs (logcat, bug reports)", kHelp, kFlags, true,
                          run, kValueFlags};

}  // namespace zu::tool
