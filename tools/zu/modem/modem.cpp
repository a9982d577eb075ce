// zu modem: runs a daemon on this host against a scripted modem.
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <string>

#include "command.h"
#include "modem_launch.h"
#include "modem_script.h"
#include "modem_script_from.h"
#include "modem_session.h"
#include "modem_suite.h"
#include "standard_output.h"
#include "zu/log.h"

namespace zu::tool {
namespace {

// parse_arguments writes this for --help or -h before any "--". It is an ordinary literal, so a
// backslash to be shown is written twice. An option described here must also stand in kFlags or
// kValueFlags, or the command line refuses it as unknown.
constexpr std::string_view kHelp =
    "Usage: zu modem [--script FILE] [--timeout DURATION] [--eol none|nul|crlf]\n"
    "                [--json] [--log FILE] [--wait] --device PATH -- DAEMON [ARGS...]\n"
    "       zu modem --suite [--junit FILE] [--tap] [-j N] [--timeout DURATION]\n"
    "                [--eol none|nul|crlf] [--wait] --device PATH SCRIPT_OR_FOLDER...\n"
    "                -- DAEMON [ARGS...]\n"
    "       zu modem --script-from CAPTURE\n"
    "\n"
    "Runs DAEMON on this host against a scripted modem. DAEMON starts with\n"
    "libzu's zu-modem-preload.so preloaded, which makes PATH its modem channel,\n"
    "for that process alone: opening PATH (zu_mdlk_open) gives a descriptor\n"
    "connected to zu modem, the modem-state query on it answers as the script\n"
    "says, reads and writes carry the lines, and select and poll work on it.\n"
    "The library also hands zu modem each line the daemon's liblog logger\n"
    "gets, with its time, pid and thread, and then passes it on to the logger\n"
    "(the daemon's own, when it sets one). The daemon is unchanged and links\n"
    "the real libzu; everything else it does is left alone.\n"
    "\n"
    "The script, one step a line (a line that begins with # is a comment). The\n"
    "sequence, each step in turn:\n"
    "  send LINE              the modem sends LINE, which the daemon gets as one\n"
    "                         read, ended as --eol says\n"
    "  expect LINE [within D] the next line the daemon writes that no rule\n"
    "                         answers is LINE, a pattern (below); with within,\n"
    "                         it comes within D of the step's start\n"
    "  wait D                 D passes; durations are 200ms, 2s, 1.5s\n"
    "  exits N                the daemon ends by itself with status N (within\n"
    "                         --timeout)\n"
    "  strict                 from here on, a line the daemon writes that no\n"
    "                         expect is left to take and no rule answers fails\n"
    "                         the session (without it, the line is shown and\n"
    "                         let go)\n"
    "Faults of the modem:\n"
    "  not-ready D            the modem-state query answers 1, not ready, for\n"
    "                         D: at the start, the daemon's open waits\n"
    "  fail-writes N [ERRNO]  the daemon's next N writes fail with ERRNO (EIO by\n"
    "                         default, a name such as EAGAIN or a number); at the\n"
    "                         fifth failure in a row zu_mdlk_write ends the daemon\n"
    "                         with status 2, after 1.5 s of back-off\n"
    "  close                  the modem goes away: the daemon reads the end, and\n"
    "                         an open after it gets a new channel\n"
    "  reset [D]              the modem restarts: the channel closes and the\n"
    "                         modem is not ready for D (1s when not given)\n"
    "  split N LINE           LINE is sent in N reads of about equal size\n"
    "  garbage BYTES          BYTES are sent as one read, nothing after them;\n"
    "                         \\0 \\r \\n \\t \\\\ and \\xHH write any byte\n"
    "Rules, active from their line on, beside the sequence, until the end:\n"
    "  on PATTERN reply LINE [after D]\n"
    "                         each daemon line that matches PATTERN, and that\n"
    "                         the next expect does not take, is answered with\n"
    "                         LINE (D later); the first rule that matches, in\n"
    "                         the order of their lines, answers\n"
    "  every D send LINE      LINE is sent every D\n"
    "  after D send LINE      LINE is sent once, D later\n"
    "A pattern is the line itself, where * matches any run of characters and\n"
    "{name} too, keeping what it matched as the variable name (a letter or _,\n"
    "then letters, digits and _); ** and {{ stand for * and {. In a send,\n"
    "split or reply LINE, {name} is the variable's value, {{ a {. A variable\n"
    "is set by the expect or rule that matched last, and must be captured by\n"
    "a pattern on an earlier line (or the rule's own).\n"
    "How a daemon line is taken: by the next expect that has no line yet, when\n"
    "it matches; else by the first rule that answers it; else by that expect\n"
    "all the same, which then fails on it. With no expect left, it is shown and\n"
    "let go, unless strict is set. A line the daemon writes ends at a NUL, CR or\n"
    "LF, or at the end of the write. Lines sent before the daemon opens PATH\n"
    "wait for it.\n"
    "\n"
    "Without --script each line typed on standard input is sent (an interactive\n"
    "modem) until its end (Ctrl-D), which ends the session as the end of a script\n"
    "does; the daemon's standard input is /dev/null.\n"
    "\n"
    "  --device PATH        the path that the daemon opens as its channel, as it\n"
    "                       gives it to open\n"
    "  --script FILE        the script\n"
    "  --timeout DURATION   how long an expect or exits waits (default 5s)\n"
    "  --eol none|nul|crlf  what follows each line sent: nothing (the default),\n"
    "                       a NUL, or CR and LF\n"
    "  --json               the session as JSON Lines, one object per row: a line\n"
    "                       has the members of zu log --json (time, pid, tid,\n"
    "                       channel, direction, masked, line, then type, name,\n"
    "                       kind, prefix, params and fields as zu decode gives\n"
    "                       them), \"refused\" with the error of a write made to\n"
    "                       fail, \"note\" for a part, garbage, a rule's line or a\n"
    "                       line never read; any other row has time, pid, tid,\n"
    "                       \"event\" (open, close, query, fault, rule, end, log)\n"
    "                       and \"text\", or for log priority, tag and message\n"
    "  --log FILE           writes the daemon's log lines, as its logger got\n"
    "                       them, and the lines the daemon read from the modem,\n"
    "                       as the library's socket lines of a channel named\n"
    "                       modem, in logcat's threadtime layout with\n"
    "                       milliseconds: zu log reads it and pairs the modem's\n"
    "                       commands with the daemon's answers\n"
    "  --wait               at the end of the script wait for the daemon to end by\n"
    "                       itself; else it gets SIGTERM, and SIGKILL 3 s later\n"
    "\n"
    "The session goes to standard output, a row for each line: time, direction\n"
    "(in: to the daemon, out: from it), type name and line, with the error of a\n"
    "write made to fail. The time is when the daemon read or wrote the line; a\n"
    "line it never read is shown at the end with \"not read\". Rows with --\n"
    "tell the rest: the daemon's open and close, its modem-state queries and the\n"
    "answers, faults, rules that fired, how the daemon ended; rows with log are\n"
    "its log lines.\n"
    "\n"
    "--suite runs each SCRIPT (or each *.txt of a FOLDER, by name) as a test\n"
    "with a fresh DAEMON, -j N of them at once (1 by default), and writes a\n"
    "line for each and \"N passed, N failed\", or with --tap TAP version 13, to\n"
    "standard output; --junit FILE writes JUnit XML, a testcase for each script\n"
    "with the failing step as its failure's message and the rows as its text.\n"
    "\n"
    "--script-from CAPTURE writes a script to standard output from a log of one\n"
    "daemon in any layout that zu log reads (a --log file among them): what the\n"
    "daemon wrote to the modem becomes expect (the parts a masked line hides\n"
    "as *), the lines the modem sent, where the capture shows them (the channel\n"
    "lines of --log, or what a release build prints masked of what it parsed),\n"
    "become send, and the time before each send wait. What cannot be recovered\n"
    "is a comment in the script and a line on standard error.\n"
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
    "and the example suite, with a JUnit file:\n"
    "  zu modem --suite --junit modem.xml --device /dev/zu_modem \\\n"
    "    examples/modem/suite -- ./modem_daemon /dev/zu_modem\n"
    "\n"
    "Exit status of a session:\n"
    "  0  every step passed\n"
    "  1  a step failed: \"line N: expected [LINE], got [LINE]\" (or \"nothing\n"
    "     within 5s\", \"it came after 812ms\"), a strict line, a variable\n"
    "     without a value, or zu modem was stopped\n"
    "  2  a wrong command line or script, or a DAEMON that cannot be started\n"
    "  3  the daemon was ended by a signal that zu modem did not send (its\n"
    "     SIGTERM at the end, SIGKILL after the grace time): a crash\n"
    "  4  the daemon exited by itself with a status other than 0 that no exits\n"
    "     step announced, or exits found another status\n"
    "The first failure decides; its message goes to standard error, and so does\n"
    "how the daemon ended: \"the daemon (pid N) exited with status 2\". --suite\n"
    "exits with 0 when every script passed, 1 when one did not, 2 for a wrong\n"
    "command line; --script-from with 1 when something was not recovered.\n";

// Options without a value. They are looked for only before "--", so a daemon can have a --json of
// its own behind it.
constexpr std::string_view kFlags[] = {"--json", "--wait", "--suite", "--tap"};
// Each takes the next argument as its value, whatever that looks like: in "--timeout --wait" the
// value is "--wait", and no flag is set. The value must be an argument of its own, so "-j 4" works
// and "-j4" is an unknown option. When an option is given twice, value_of returns the last value.
constexpr std::string_view kValueFlags[] = {"--device", "--script", "--timeout", "--eol",
                                            "--log",    "--junit",  "-j",        "--script-from"};

// Returns the exit status so that a check can print its message and leave run or suite in one
// statement.
int usage(const std::string &message) {
  std::fprintf(stderr, "zu modem: %s\nTry 'zu modem --help'.\n", message.c_str());
  return kExitUsage;
}

// Appends the whole file to text, which the callers pass in empty. An empty file is a success with
// no text; after a read error text may hold the part read before it.
bool read_file(const std::string &path, std::string &text) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  char block[4096];
  size_t n;
  while ((n = std::fread(block, 1, sizeof block, file)) > 0) text.append(block, n);
  // Asked before fclose, after which the stream may no longer be used. fread returns 0 both at the
  // end of the file and on an error, so only this tells them apart.
  bool read = !std::ferror(file);
  std::fclose(file);
  return read;
}

// No value means an unknown name, which is not the same as "none", whose value is an empty string.
// Callers must test the optional, not whether the string is empty.
std::optional<std::string> eol_named(std::string_view name) {
  if (name == "none") return "";
  // Built by count, because a string made from the literal "\0" would stop at the NUL and be
  // empty, the same as "none".
  if (name == "nul") return std::string(1, '\0');
  if (name == "crlf") return "\r\n";
  return std::nullopt;
}

// Turns a capture into a script on standard output without running a daemon. The status is 2 when
// the capture cannot be read, and 1 when no script can be made from it or when the script is
// written but something in it was not recovered.
int script_from(const std::string &path) {
  std::string text, error;
  if (!read_file(path, text)) {
    std::fprintf(stderr, "zu modem: %s: %s\n", path.c_str(), std::strerror(errno));
    return kExitUsage;
  }
  modem::ScriptFromCapture made;
  if (!modem::script_from_capture(text, path, made, error)) {
    std::fprintf(stderr, "zu modem: %s\n", error.c_str());
    return kExitBadInput;
  }
  write_out(made.script);
  // Flushed before the messages, so that where both streams go to one terminal the script comes
  // first and the notes on what it lacks come after it.
  flush_out();
  for (const std::string &line : made.unrecovered) std::fprintf(stderr, "zu modem: %s\n", line.c_str());
  // The script has been written in either case; status 1 tells a caller that it needs completing
  // by hand.
  return made.unrecovered.empty() ? kExitOk : kExitBadInput;
}

// The options each session of a suite gets, as given.
std::vector<std::string> session_options(const Invocation &invocation) {
  // The values go on as text, not as the parsed settings, because they become a command line
  // again: "--timeout 2s" turns into two arguments. run has checked the three values before it
  // calls suite, so a wrong one is reported once, before the first script starts. An option that
  // was not given is left out, which leaves its default to the session.
  std::vector<std::string> args;
  for (std::string_view option : {"--device", "--timeout", "--eol"}) {
    const std::string_view *value = invocation.value_of(option);
    if (value != nullptr) args.insert(args.end(), {std::string(option), std::string(*value)});
  }
  if (invocation.has_flag("--wait")) args.emplace_back("--wait");
  return args;
}

// Expects run to have checked --device, --timeout and --eol, and that there are operands at all.
// What is left to check here is how the operands are split and which options make no sense for
// many sessions at once.
int suite(const Invocation &invocation) {
  // These and --json shape the output or the script of one session, so they are refused instead of
  // being silently ignored.
  for (std::string_view option : {"--script", "--log"}) {
    if (invocation.value_of(option) != nullptr) return usage(std::string(option) + " does not go with --suite");
  }
  if (invocation.has_flag("--json")) return usage("--json does not go with --suite");
  modem::SuiteSettings settings;
  // The scripts come before "--", the daemon after it.
  auto dashes = invocation.operands.begin() + static_cast<std::ptrdiff_t>(invocation.operands_before_dashes);
  // With "a.txt dir -- ./d x" there are four operands, two of them before the dashes: paths gets
  // a.txt and dir, daemon gets ./d and x. Without "--" every operand counts as before it, so
  // daemon stays empty and the check below asks for it.
  settings.paths.assign(invocation.operands.begin(), dashes);
  settings.daemon.assign(dashes, invocation.operands.end());
  if (settings.paths.empty()) return usage("--suite needs scripts or folders of scripts before --");
  if (settings.daemon.empty()) return usage("the daemon to run is missing: -- DAEMON [ARGS...]");
  if (const std::string_view *jobs = invocation.value_of("-j")) {
    unsigned n = 0;
    auto [end, error] = std::from_chars(jobs->data(), jobs->data() + jobs->size(), n);
    // from_chars stops at the first character that is no digit, so "4x" parses as 4 and only the
    // test of end refuses it. An empty value, "-1" and a number too large for unsigned come back
    // as errors, while 0 and 257 fail the range.
    if (error != std::errc() || end != jobs->data() + jobs->size() || n == 0 || n > 256) {
      return usage("-j takes a number from 1 to 256");
    }
    settings.jobs = n;
  }
  // Without the option junit_path keeps its default, as jobs does above.
  if (const std::string_view *junit = invocation.value_of("--junit")) settings.junit_path = *junit;
  settings.tap = invocation.has_flag("--tap");
  settings.session_args = session_options(invocation);
  return modem::run_suite(settings);
}

// Sorts out which of three jobs is asked for: a script from a capture, a suite, or one session.
// The order of the checks matters. --script-from needs neither device nor daemon, so it is taken
// first; the checks that a suite and a session share come next; then the suite leaves, and the
// rest concerns a single session.
int run(const Invocation &invocation) {
  zu_log_disable();  // the tool's own parsing of lines logs nothing
  // Returns before the other options are looked at, so they have no effect beside --script-from.
  if (const std::string_view *capture = invocation.value_of("--script-from")) return script_from(std::string(*capture));
  const std::string_view *device = invocation.value_of("--device");
  // An empty path is refused like a missing one, as when a shell variable in --device "$DEV" is
  // not set.
  if (device == nullptr || device->empty()) return usage("--device PATH is needed");
  // For a suite this only catches a command line with no operands at all; suite then checks
  // separately that there are scripts and that there is a daemon.
  if (invocation.operands.empty()) return usage("the daemon to run is missing: -- DAEMON [ARGS...]");
  modem::SessionSettings settings;
  // Left out, the option leaves the default in SessionSettings. For a suite the parsed value is
  // not used, but parsing it here refuses a bad duration before any session starts.
  if (const std::string_view *timeout = invocation.value_of("--timeout")) {
    std::optional<modem::Duration> duration = modem::parse_duration(*timeout);
    if (!duration) return usage("--timeout takes a duration such as 200ms or 2s");
    settings.timeout = *duration;
  }
  if (const std::string_view *eol = invocation.value_of("--eol")) {
    std::optional<std::string> bytes = eol_named(*eol);
    // Tests whether there is a value, not whether it is empty: "none" gives an empty string and is
    // valid.
    if (!bytes) return usage("--eol takes none, nul or crlf");
    settings.eol = *bytes;
  }
  // Stands after the shared checks, on which session_options relies, and before the refusals
  // below, which would reject the suite's own options.
  if (invocation.has_flag("--suite")) return suite(invocation);
  // The mirror of the refusals in suite: options that only a suite reads are an error here, so a
  // forgotten --suite is noticed.
  for (std::string_view option : {"--junit", "-j"}) {
    if (invocation.value_of(option) != nullptr) return usage(std::string(option) + " goes with --suite");
  }
  if (invocation.has_flag("--tap")) return usage("--tap goes with --suite");
  settings.json = invocation.has_flag("--json");
  settings.wait = invocation.has_flag("--wait");
  if (const std::string_view *log = invocation.value_of("--log")) settings.log_path = *log;
  if (const std::string_view *script = invocation.value_of("--script")) {
    // error here belongs to the script alone; the one further down is for finding the preload
    // library.
    std::string path(*script), text, error;
    if (!read_file(path, text)) {
      std::fprintf(stderr, "zu modem: %s: %s\n", path.c_str(), std::strerror(errno));
      return kExitUsage;
    }
    // Parsed before anything is launched, so a script with a mistake ends with status 2 and the
    // daemon is never started.
    if (!modem::parse_script(text, settings.steps, error)) {
      std::fprintf(stderr, "zu modem: %s: %s\n", path.c_str(), error.c_str());
      return kExitUsage;
    }
  } else {
    // Without a script, steps stays as it was made and the lines to send come from standard input.
    settings.interactive = true;
  }
  modem::Launch launch;
  launch.device = std::string(*device);
  // All operands are taken, whether or not "--" was given, so "--device PATH ./daemon" works too.
  // Without the dashes, though, an argument that begins with "-" is read as an option of zu modem,
  // so a daemon with options of its own needs them.
  launch.argv.assign(invocation.operands.begin(), invocation.operands.end());
  // In an interactive session standard input carries the lines typed for the modem; a daemon that
  // shared it could take some of them. With a script there is no such rivalry and the flag stays
  // false.
  launch.stdin_from_null = settings.interactive;
  std::string error;
  launch.preload = modem::find_preload(error);
  // An empty path is how a failed search shows, with the reason in error. The session depends on
  // the library to connect the daemon to the modem, so nothing is started without it.
  if (launch.preload.empty()) {
    std::fprintf(stderr, "zu modem: %s\n", error.c_str());
    return kExitUsage;
  }
  // launch is moved from and not used again here. The result goes back through run_tool and
  // becomes the exit status of zu.
  return modem::run_session(settings, std::move(launch));
}

}  // namespace

// The true lets operands through, without which parse_arguments would refuse the scripts and the
// daemon's command line as unexpected. kValueFlags comes last, after run, and must not be swapped
// with kFlags: a name in the wrong list would take an argument it should not, or leave its value
// among the operands.
const Command kModemCommand{"modem", "run a daemon on this host against a scripted modem", kHelp, kFlags, true, run,
                            kValueFlags};

}  // namespace zu::tool
