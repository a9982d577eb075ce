/*
 * Turns a captured log into a script that plays the modem's side of the dialogue again. A
 * collector receives the log reader's messages, keeps those that concern the modem in their order
 * and notes what kind of step each can become. The whole capture is read before a step is written,
 * because the choice of process and the use of masked prints can depend on later lines. One pass
 * over the kept lines then writes the steps for a single pid, and puts what is lost both in the
 * script and in a list.
 */
#include "modem_script_from.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include "reader.h"

namespace zu::tool::modem {
namespace {

enum class Use { kExpect, kSend, kMaskedSend, kCut };

// A protocol line of the capture, kept for the script.
struct Kept {
  Use use;
  int64_t pid;
  std::string line;
  bool masked;
  bool hides;  // a masked line that hides fields
  std::optional<double> seconds;
  size_t segment;
  size_t line_number;
};

class Collector : public logread::LogSink {
 public:
  void message(const logread::LogMessage &message) override {
    bool modem = message.channel && *message.channel == "modem";
    Use use;
    // A cut line is sorted out first: its text is incomplete, so it can serve neither as a pattern
    // nor as a line to send. Off the modem channel only masked messages are kept, and they count
    // as sends whatever their direction.
    if (message.cut && (modem || message.masked)) use = Use::kCut;
    else if (modem) use = message.direction == logread::Direction::kOut ? Use::kExpect : Use::kSend;
    else if (message.masked) use = Use::kMaskedSend;
    else return;
    sends_shown_ = sends_shown_ || use == Use::kSend;
    kept.push_back({use, message.pid, std::string(message.line), message.masked, !message.hidden.empty(),
                    message.seconds, message.segment, message.line_number});
  }
  std::vector<Kept> kept;
  // The capture shows the modem's lines themselves: the masked prints of
  // what the daemon parsed would repeat them.
  bool sends_shown() const { return sends_shown_; }

 private:
  bool sends_shown_ = false;
};

// The characters that a pattern or template reads as its own, doubled.
std::string literal(std::string_view line, bool pattern) {
  std::string out;
  for (char c : line) {
    out += c;
    // With pattern set, "a*{b" becomes "a**{{b"; for a template it becomes "a*{{b", as "*" is
    // doubled for patterns only.
    if (c == '{' || (pattern && c == '*')) out += c;
  }
  return out;
}

// A pattern for a line the daemon wrote: a masked line's "***" matches anything.
std::string pattern_of(const Kept &kept) {
  std::string pattern = literal(kept.line, true);
  if (!kept.masked) return pattern;
  // The doubling above has made the mask "***" into "******", so six stars are looked for: "ID:
  // ***" is "ID: ******" here and ends as "ID: *". Each replacement shortens the text, so the loop
  // ends.
  for (size_t at; (at = pattern.find("******")) != std::string::npos;) pattern.replace(at, 6, "*");
  return pattern;
}

}  // namespace

bool script_from_capture(std::string_view text, std::string_view file, ScriptFromCapture &made, std::string &error) {
  Collector collector;
  logread::LogReader reader(collector, file);
  reader.read(text);
  std::optional<int64_t> pid;
  // A masked print settles the pid only when nothing else was kept; otherwise the first line of
  // another kind does.
  for (const Kept &kept : collector.kept) {
    if (kept.use != Use::kMaskedSend) {
      pid = kept.pid;
      break;
    }
  }
  if (!pid && !collector.kept.empty()) pid = collector.kept.front().pid;
  if (!pid) {
    error = std::string(file) + ": the capture shows no line to or from the modem";
    return false;
  }
  std::string &script = made.script;
  script = "# Made by zu modem --script-from " + std::string(file) + ": the modem's dialogue with pid " +
           std::to_string(*pid) + ".\n";
  auto unrecovered = [&](const Kept &kept, const std::string &what) {
    made.unrecovered.push_back(std::string(file) + ":" + std::to_string(kept.line_number) + ": " + what);
    script += "# not recovered: " + what + "\n";
  };
  // Points into collector.kept, which no longer grows once the reader is done.
  const Kept *previous = nullptr;
  size_t other_pids = 0;
  for (const Kept &kept : collector.kept) {
    if (kept.pid != *pid) {
      ++other_pids;
      continue;
    }
    // Skipped before previous is set, so a repeated print does not shorten the wait of a later
    // send.
    if (kept.use == Use::kMaskedSend && collector.sends_shown()) continue;
    bool sends = kept.use == Use::kSend || kept.use == Use::kMaskedSend;
    if (sends && previous != nullptr && previous->segment == kept.segment && previous->seconds && kept.seconds) {
      // From 1.200 to 1.450 seconds gives "wait 250ms". Times of different segments are not
      // compared, and a gap that rounds to zero or runs backwards writes no wait.
      long long gap = std::llround((*kept.seconds - *previous->seconds) * 1000);
      if (gap > 0) script += "wait " + std::to_string(gap) + "ms\n";
    }
    previous = &kept;
    switch (kept.use) {
      case Use::kExpect: script += "expect " + pattern_of(kept) + "\n"; break;
      case Use::kSend: script += "send " + literal(kept.line, false) + "\n"; break;
      case Use::kMaskedSend:
        // A masked line that hides no field is complete, so it can be sent as it stands.
        if (kept.hides) unrecovered(kept, "the log masked a line the modem sent: [" + kept.line + "]");
        else script += "send " + literal(kept.line, false) + "\n";
        break;
      case Use::kCut: unrecovered(kept, "the log cut a line short: [" + kept.line + "]"); break;
    }
  }
  if (other_pids > 0) script += "# " + std::to_string(other_pids) + " lines of other processes left out\n";
  // A cut line does not count as a send here. The script is still made and the call succeeds, but
  // the list tells that it has no send.
  if (!collector.sends_shown() && std::none_of(collector.kept.begin(), collector.kept.end(), [](const Kept &kept) {
        return kept.use == Use::kMaskedSend;
      })) {
    made.unrecovered.push_back(std::string(file) +
                               ": the capture shows no line the modem sent: the script has no send");
    script += "# not recovered: the capture shows no line the modem sent\n";
  }
  return true;
}

}  // namespace zu::tool::modem
