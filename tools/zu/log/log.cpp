// zu log: the protocol traffic in Android device logs, as a timeline, JSON
// Lines, a summary or a sequence diagram.
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "capture_reading.h"
#include "command.h"
#include "export/export_command.h"
#include "log_filter.h"
#include "flush_each.h"
#include "inputs.h"
#include "log_html.h"
#include "log_json.h"
#include "unreadable_report.h"
#include "log_sequence.h"
#include "log_summary.h"
#include "log_timeline.h"
#include "redaction.h"
#include "standard_output.h"

namespace zu::tool {
namespace {

// One literal joined from many, with ZU_LOG_TAG spliced in by the preprocessor, so that macro has
// to stay a string literal. The options told here are those of kFlags and kValueFlags, and the
// exit statuses at the end are the kExitOk, kExitBadInput and kExitUsage that run() returns; a
// change to one needs the same change in the text.
constexpr std::string_view kHelp =
    "Usage: zu log [--json | --summary] [--svg FILE] [--html FILE] [FILTER...]\n"
    "              [--color[=WHEN]] [--one-device] [--redact KEY_FILE] [FILE...]\n"
    "       zu log --export DIR [-j N] [--redact KEY_FILE] FILE...\n"
    "       zu log --schema DIR\n"
    "\n"
    "Reads Android log text (standard input when no FILE is given): logcat\n"
    "output in the threadtime, brief, time, long, tag, process, thread or raw\n"
    "format, with any of the uid, year, epoch, usec, nsec, zone, printable and\n"
    "color modifiers; the system log section of a bug report; the layout\n"
    "this host's liblog writes to standard error; and the text forms pasted\n"
    "into tickets:\n"
    "  Android Studio's Logcat window copied as text, standard view\n"
    "    DATE TIME  PID-TID TAG  PACKAGE  L  MESSAGE\n"
    "    (columns padded; PACKAGE is pid-N for a process without one; the\n"
    "    package names the process) and compact view: TIME  L  MESSAGE\n"
    "  pidcat's output, with or without colour\n"
    "    TAG  L  MESSAGE\n"
    "    (TAG right-aligned, blank where it repeats the line before's; no\n"
    "    pid; its \"Process NAME created\" and \"PID: N\" lines name a\n"
    "    process, \"Process NAME (PID: N) ended\" ends what waits for it)\n"
    "  where a message's next lines are indented to its column (pidcat's\n"
    "  wrap at the terminal's width is joined without a line end).\n"
    "Text in UTF-8 (a byte-order mark is taken off) or in UTF-16 behind its\n"
    "byte-order mark, as PowerShell saves it; lines may end with CR LF. Finds\n"
    "libzu's own entries (tag " ZU_LOG_TAG "; in the thread, raw and compact forms,\n"
    "which show no tag, a line that begins with one of the library's\n"
    "sub-tags) and the protocol lines they carry:\n"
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
    "Each FILE may be a gzip (read as the text it holds), a zip or a folder.\n"
    "A zip's entries are captures of their own, named ZIP:ENTRY: in a bug\n"
    "report zip the report that main_entry.txt names first, then every other\n"
    "entry whose first 4 KiB are text (no NUL byte, or UTF-16 behind its mark),\n"
    "in the zip's order; a zip or gzip inside a zip is not opened. A folder is\n"
    "every regular file in it, subfolders too, in name order, read like a\n"
    "FILE but that a file whose first 4 KiB are not text is passed over. An\n"
    "entry or a file of these in which nothing is found leaves no trace in\n"
    "the outputs. Files of one rotation (logcat -r: NAME, NAME.1, NAME.2...;\n"
    "logpersist: NAME, NAME.001...), as FILEs or in one folder, are one\n"
    "capture, read oldest first (the highest number first, NAME last), and\n"
    "pairing carries on from each to the next; every other FILE is another\n"
    "device. --one-device makes all the FILEs one capture, read in the order\n"
    "given. Zips and gzips are read with libarchive; a build without it (the\n"
    "platform's) reads none, and says so when given one.\n"
    "\n"
    "The default output is a timeline, one row per message: time, pid,\n"
    "channel, direction, type name and the fields in short; the file first\n"
    "when there are several.\n"
    "  --json     one JSON object per message (JSON Lines): file, time, seq\n"
    "             (the message's place in its file, from 0), segment, ts (UTC\n"
    "             microseconds, as in --export), ts_quality, pid, tid, channel, direction (\"out\", \"in\" or null), masked, line,\n"
    "             then type, name, kind, prefix, fields and params as zu decode\n"
    "             gives them; hidden lists the fields a masked line hides (their\n"
    "             values are null); a line the log cut short has \"cut\":true and\n"
    "             is not decoded; one that does not decode has an \"error\"; a\n"
    "             data line that more than one traffic line could own has\n"
    "             \"ambiguous\":true and no channel; outcome is \"ok\" or\n"
    "             \"failed\", attempts the writes a retried modem line took; a\n"
    "             drop is an object with \"dropped\" (the count) and \"why\".\n"
    "  --summary  the messages per channel by type; each command with its answer\n"
    "             (same keyword, same capture, segment, process and channel,\n"
    "             in order) and the time between them; commands without an\n"
    "             answer; messages that failed; drops; lines that did not\n"
    "             decode; the library's warnings and errors, counted, with the\n"
    "             time of the first. Each list shows its first 100 rows and\n"
    "             counts the rest; past 100 pairs, every pair's latency by\n"
    "             endpoint and keyword (least, mean, most). Counts and\n"
    "             latencies are exact; a command waits within its segment,\n"
    "             and behind at most 64 others of its keyword.\n"
    "  --svg FILE also writes a sequence diagram of the messages to FILE: a\n"
    "             lane per process (\"pid N\") and the modem; a socket message\n"
    "             is one arrow from its sender to its receiver, the two ends\n"
    "             paired by socket, line and time, or to a dashed stub lane\n"
    "             for an end whose other end is not in the log; answers show\n"
    "             their outcome; failed messages are red; a drop breaks its\n"
    "             process's lane; a band marks a new\n"
    "             file or clock segment. Past 1000 rows the pages go to FILE-2.svg,\n"
    "             FILE-3.svg... next to FILE, linked to each other.\n"
    "  --html FILE also writes one self-contained page: the messages (and\n"
    "             drops) as a table to filter and click, the summary and the\n"
    "             diagram's first page.\n"
    "\n"
    "Every message has an outcome: failed when the library warns right after\n"
    "a send that it failed, or when a modem write never wrote its line (its\n"
    "retries ran out and the daemon restarted, pidcat says the process ended,\n"
    "or the capture ends while it retries); ok otherwise.\n"
    "Notices are told beside the messages, in every output: the library's\n"
    "warnings and errors (priority W, E or F, or a text that begins with\n"
    "(WARNING) or (ERROR)); the log's marks of entries it dropped in a process\n"
    "of the library (the log daemon's chatty lines, liblog's dropped-entries\n"
    "event), across which no data line pairs; and lines that could not be\n"
    "read (longer than a log entry), also on standard error.\n"
    "\n"
    "  --export DIR  writes, for each capture (a FILE, a zip's entry, a rotated\n"
    "             set, a folder's files; all one with --one-device), a folder\n"
    "             DIR/capture=ID (ID: the first 16 hex digits of the SHA-256 of\n"
    "             the bytes read, a gzip's text) of JSON Lines\n"
    "             tables with fixed, typed columns: messages, fields (one row\n"
    "             per field and list entry), pairs (commands with their answers\n"
    "             and latency), notices and captures; and beside them a DuckDB\n"
    "             script of views, ClickHouse tables, BigQuery schemas and a\n"
    "             JSON Schema of each table (as --schema writes them). ts is\n"
    "             the time in UTC microseconds: epoch seconds and a time with\n"
    "             year and zone are exact; a time without zone is taken as UTC\n"
    "             (zone_assumed); one without year takes the year of the FILE's\n"
    "             modification, the year before for a later month, and goes on\n"
    "             at each new year (year_inferred); whole seconds are\n"
    "             seconds_only. No other output is written; filters do not apply.\n"
    "  -j N       with --export, runs N threads at most (default: one a core):\n"
    "             N captures at once, each on a thread; threads that fewer\n"
    "             captures leave help each hash and write its tables.\n"
    "  --schema DIR  writes only the schema files into DIR.\n"
    "  --redact KEY_FILE  every value a release build's masked line hides\n"
    "             (subscriber identities, keys, addresses) is written, in every\n"
    "             output, as \"h:\" and 32 hex digits of HMAC-SHA-256 with the\n"
    "             key (the file's bytes, 16 to 4096): the same value gives the\n"
    "             same token in every capture. A hidden number has no token: it\n"
    "             is hidden (0 in the line); a line that does not decode is one\n"
    "             token.\n"
    "\n"
    "Filters select the messages of every output; each may be given more\n"
    "than once, or with values separated by commas, for alternatives:\n"
    "  --pid N            the logging process\n"
    "  --channel NAME     \"modem\" or a socket's name; * matches any text\n"
    "  --type NAME        the type name, as CMD_ATTACH or RSP_*\n"
    "  --direction DIR    out, in or unknown\n"
    "  --since TIME, --until TIME\n"
    "                     log times, inclusive: a time of day (09:26:53.015)\n"
    "                     or a time as the log shows it (03-14 09:26:53)\n"
    "The library's warnings pass by their time only.\n"
    "\n"
    "Read from a pipe or a terminal, each message is printed as soon as its\n"
    "line is complete (adb logcat | zu log follows a device live); the\n"
    "summary, the diagram and the page are written at the end of the input.\n"
    "--color=auto|always|never colours the direction and the outcome of\n"
    "answers; auto (the default, and --color alone) when standard output is\n"
    "a terminal.\n"
    "\n"
    "Exit status: 0 when every input held entries of the library and all of\n"
    "them were read; 1 when some line could not be decoded (cut short by the\n"
    "log, or without a known keyword), a line was longer than a log entry\n"
    "(reported with its line number), a file held lines of the library none\n"
    "of which could be read, a file could not be read, or an input (a FILE,\n"
    "a rotated set, a folder, a zip) held no entry of the library at all, as\n"
    "grep exits 1 when it selects nothing: standard error then names it, the\n"
    "lines read and the layout they were read as, or that it is not text;\n"
    "2 on a usage error. Failed messages, drops and the library's warnings\n"
    "leave the status as it is: they are what the log says, read in full.\n";

// Options without a value. The "=" of --color is part of the flag's own spelling, so each WHEN is
// listed whole. wants_colour() tests only for always and never: --color and --color=auto have to
// be accepted here but change nothing, as auto is what happens without them.
constexpr std::string_view kFlags[] = {"--json", "--summary", "--color", "--color=auto", "--color=always",
                                       "--color=never", "--one-device"};
// Options followed by a value. --pid, --channel, --type and --direction are read with values_of(),
// which gathers repeats and splits at commas; the others are read with value_of() as one value, so
// a comma in a file name or a directory stays part of it.
constexpr std::string_view kValueFlags[] = {"--svg",   "--html",  "--pid",    "--channel", "--type", "--direction",
                                            "--since", "--until", "--export", "-j",        "--redact", "--schema"};

// Every value given with option, a value with commas counting as several.
std::vector<std::string> values_of(const Invocation &invocation, std::string_view option) {
  // The strings are copies, so the result does not depend on the invocation's views staying alive.
  std::vector<std::string> values;
  for (const auto &[given, value] : invocation.values) {
    if (given != option) continue;
    // "12,34" gives "12" (at 0, comma 2), then "34" (at 3, comma taken as the size, 5), and at
    // becomes 6, past the end. The <= lets at stand on the size itself, where the piece is empty.
    for (size_t at = 0; at <= value.size();) {
      size_t comma = value.find(',', at);
      if (comma == std::string_view::npos) comma = value.size();
      // Empty pieces are dropped, so "a,,b" gives two values and "," none; an option left with no
      // values puts no condition on the messages, because MessageFilter passes everything for an
      // empty list.
      if (comma > at) values.emplace_back(value.substr(at, comma - at));
      at = comma + 1;
    }
  }
  return values;
}

// Returns the status as well as printing, so that a caller can say return bad_value(...); in
// filter_of() that int becomes the variant's second alternative. The option is printed with a
// precision because a string_view need not end in a NUL.
int bad_value(std::string_view option, const std::string &value) {
  std::fprintf(stderr, "zu log: %.*s: not a valid value: %s\n", static_cast<int>(option.size()), option.data(),
               value.c_str());
  return kExitUsage;
}

// The filter the options ask for, or the exit status of a usage error.
std::variant<MessageFilter, int> filter_of(const Invocation &invocation) {
  // Values of one option are alternatives and different options must all agree: --pid 7,8
  // --direction out selects what 7 or 8 sent. Parsing stops at the first bad value, so one usage
  // error is told at a time.
  MessageFilter filter;
  for (const std::string &pid : values_of(invocation, "--pid")) {
    int64_t number = 0;
    auto [end, error] = std::from_chars(pid.data(), pid.data() + pid.size(), number);
    // from_chars stops quietly at the first character that is no digit, so "12x" would pass as 12
    // without the check that end reached the last one. An overflow shows in error, and a minus
    // sign is read as part of the number, hence the test for negatives; 0 is accepted.
    if (error != std::errc() || end != pid.data() + pid.size() || number < 0) return bad_value("--pid", pid);
    filter.pids.push_back(number);
  }
  // Channels and types are taken unchecked, since they are fnmatch() patterns: a misspelt name is
  // no usage error, it just matches no message.
  filter.channels = values_of(invocation, "--channel");
  filter.types = values_of(invocation, "--type");
  // Unlike the patterns above, directions are a closed set of three words, compared exactly and in
  // lower case, so anything else can be refused here.
  for (const std::string &direction : values_of(invocation, "--direction")) {
    if (direction == "out") {
      filter.directions.push_back(logread::Direction::kOut);
    } else if (direction == "in") {
      filter.directions.push_back(logread::Direction::kIn);
    } else if (direction == "unknown") {
      filter.directions.push_back(logread::Direction::kUnknown);
    } else {
      return bad_value("--direction", direction);
    }
  }
  // Each pair carries the address of the filter's own field, so one body fills both limits. A
  // field that stays empty means no limit on that side. log_moment() tries a time of day first:
  // "09:26" becomes 9 * 3600 + 26 * 60 = 33960 seconds and is compared with the time of day of
  // every message, whatever its date.
  for (auto [option, moment] : {std::pair{"--since", &filter.since}, std::pair{"--until", &filter.until}}) {
    if (const std::string_view *value = invocation.value_of(option)) {
      *moment = log_moment(*value);
      if (!*moment) return bad_value(option, std::string(*value));
    }
  }
  return filter;
}

// An explicit choice comes before any look at the terminal, so --color=always colours even a pipe
// or a file; given together with --color=never, it wins. Otherwise standard output must be a
// terminal and TERM must be set to something other than "dumb".
bool wants_colour(const Invocation &invocation) {
  if (invocation.has_flag("--color=always")) return true;
  if (invocation.has_flag("--color=never")) return false;
  const char *term = std::getenv("TERM");
  return isatty(STDOUT_FILENO) == 1 && term != nullptr && std::string_view(term) != "dumb";
}

// Whether fd is a pipe, a terminal or a socket: input that may go on
// arriving, whose messages are shown as they come.
bool is_live(int fd) {
  struct stat status {};
  // Decided by exclusion: whatever is neither a regular file nor a block device counts as live,
  // character devices such as /dev/null included. When fstat() fails the answer is false, and the
  // input is then handled like a file, without a flush per message.
  return fstat(fd, &status) == 0 && !S_ISREG(status.st_mode) && !S_ISBLK(status.st_mode);
}

// zu log --export DIR [-j N] FILE...: the inputs' tables, and nothing else.
int run_export(const Invocation &invocation, const RedactionKey *key) {
  // Called only when --export was given: its value is dereferenced without a test. A null key
  // means that nothing is redacted; otherwise the key stays run()'s and has to live until this
  // returns.
  exporting::ExportOptions options{std::string(*invocation.value_of("--export")), {}};
  // Without -j, options.threads keeps the default of ExportOptions. A given count must be a number
  // to its last character and not 0, so "4x" and "0" are both usage errors.
  if (const std::string_view *threads = invocation.value_of("-j")) {
    auto [end, error] = std::from_chars(threads->data(), threads->data() + threads->size(), options.threads);
    if (error != std::errc() || end != threads->data() + threads->size() || options.threads == 0)
      return bad_value("-j", std::string(*threads));
  }
  for (std::string_view operand : invocation.operands) options.inputs.emplace_back(operand);
  options.one_device = invocation.has_flag("--one-device");
  // For plan_captures() an empty list means standard input; the export does not take it that way,
  // so the case ends here before anything is written.
  if (options.inputs.empty()) {
    std::fprintf(stderr, "zu log: --export reads files: give at least one\n");
    return kExitUsage;
  }
  return exporting::run_export(options, key) ? kExitOk : kExitBadInput;
}

// Settles the modes that stand alone first (--schema, then --export), then builds a chain of sinks
// from its far end to its near one and reads the captures into it. A message passes the redaction
// if a key was given, then the filter, then the fan, which hands it to the chosen output, the
// report of unreadable lines, the diagram and the page.
int run(const Invocation &invocation) {
  zu_log_disable();  // the tool reports bad lines itself
  // Comes before everything else, so with --schema no key is read, no filter value checked and no
  // FILE opened.
  if (const std::string_view *dir = invocation.value_of("--schema"))
    return exporting::run_schema(std::string(*dir)) ? kExitOk : kExitBadInput;
  std::optional<RedactionKey> key;
  if (const std::string_view *key_file = invocation.value_of("--redact")) {
    // Read before any output is begun: a key that cannot be had ends the run instead of letting
    // values out unredacted. It counts as bad input, not as a usage error.
    key = RedactionKey::read(std::string(*key_file));
    if (!key) return kExitBadInput;
  }
  // Ahead of filter_of(), so an export neither applies the filter options nor checks their values.
  // The pointer is into the local optional, which outlives the call.
  if (invocation.value_of("--export")) return run_export(invocation, key ? &*key : nullptr);
  std::variant<MessageFilter, int> filter = filter_of(invocation);
  if (const int *status = std::get_if<int>(&filter)) return *status;

  std::vector<std::string> arguments(invocation.operands.begin(), invocation.operands.end());
  // Planned before the sinks are built, because the timeline and the summary need to know at
  // construction whether several files will be named. A folder that could not be listed does not
  // stop the run; plan.listed carries it to the exit status.
  Plan plan = plan_captures(arguments, invocation.has_flag("--one-device"), stderr);
  bool several = names_several_files(plan.captures);
  // stdout is the stream of standard_output.h, which checks every write.
  TimelineSink timeline(stdout, several, wants_colour(invocation));
  JsonSink json(stdout);
  SummarySink summary(stdout, several);
  UnreadableReport report(stderr);
  logread::LogSink *output = &timeline;
  // All three outputs exist, but only the one chosen here joins the fan and so receives messages.
  // With both options given, --summary wins over --json.
  if (invocation.has_flag("--summary")) {
    output = &summary;
  } else if (invocation.has_flag("--json")) {
    output = &json;
  }
  // Only standard input taken by default can be live. Any operand makes this false, even the path
  // of a named pipe, and the output is then written behind the reading.
  const bool live = invocation.operands.empty() && is_live(STDIN_FILENO);
  // Tens of megabytes, written behind the reading where nobody waits for each line.
  if (!live) write_behind();
  // Built in either case but put into the fan only when live, where it wraps the chosen output;
  // for files the output goes in directly and is spared a flush after each message.
  FlushEach flushed(*output, stdout);
  std::vector<logread::LogSink *> sinks{live ? &flushed : output, &report};
  // Declared before the diagram and the page that are built on them, so that they are destroyed
  // after them.
  std::optional<FilePages> diagram_pages, report_pages;
  // An optional because the sink exists only when asked for. emplace() builds it in place and
  // returns a reference, so the address put into sinks holds as long as the optional is neither
  // emplaced again nor reset.
  std::optional<DiagramSink> diagram;
  if (const std::string_view *svg = invocation.value_of("--svg"))
    sinks.push_back(&diagram.emplace(diagram_pages.emplace(std::string(*svg))));
  std::optional<HtmlSink> html;
  if (const std::string_view *page = invocation.value_of("--html"))
    sinks.push_back(&html.emplace(report_pages.emplace(std::string(*page))));
  // Takes the list over, so every sink has to be in it by now; one pushed to sinks afterwards
  // would receive nothing.
  logread::SinkFan fan(std::move(sinks));
  // The get() cannot throw, as the int alternative has already returned above. The filter is moved
  // out, so the variant's copy must not be read again.
  FilterSink filtered(std::move(std::get<MessageFilter>(filter)), fan);
  std::optional<RedactingSink> redacting;
  // Placed in front of the filter, and so of every output at once: no sink behind it has to know
  // about the key, and one added to the fan later is covered too.
  if (key) redacting.emplace(*key, filtered);
  // The cast gives both arms of the conditional a common type; RedactingSink and FilterSink are
  // unrelated classes but for their base.
  logread::LogSink &sink = redacting ? static_cast<logread::LogSink &>(*redacting) : filtered;

  // The reading stands first in the &&, so it happens even when a folder could not be listed; what
  // could be found is still shown and only the status changes.
  bool all_read = read_captures(plan, sink, stderr) && plan.listed;
  // Kept out of the && on purpose: the summary, the diagram and the page are written at the end of
  // the input, and a short circuit after a failed read would leave them unwritten.
  bool ended = sink.end();
  return all_read && ended ? kExitOk : kExitBadInput;
}

}  // namespace

// Ties the help, the option tables and run() together. Each option the code asks for stands in one
// table: in kFlags when it is tested with has_flag(), in kValueFlags when it is read with
// value_of() or values_of(). A new option needs its entry there as well as its line in kHelp.
const Command kLogCommand{"log", "protocol traffic in Android device logs (logcat, bug reports)", kHelp, kFlags, true,
                          run, kValueFlags};

}  // namespace zu::tool
