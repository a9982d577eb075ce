// zu log --summary: what a capture holds, gathered message by message.
#pragma once

#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "sink.h"

namespace zu::tool {

// Gathers the messages and notices for the report that write gives:
// messages per channel by type, each command with its answer and the time
// between them, commands without an answer, messages that failed, the
// entries the log dropped, lines that did not decode
// ("FILE:LINE"), the library's warnings and errors.
// A command pairs with an answer of the same file, clock segment, process,
// channel and keyword; with several files, each endpoint names its file.
class SummaryBuilder : public logread::LogSink {
 public:
  explicit SummaryBuilder(bool show_files = false) : show_files_(show_files) {}
  void message(const logread::LogMessage &message) override;
  void notice(const logread::LogNotice &notice) override;
  void unreadable(const logread::LogUnreadable &unreadable) override;
  void segment(const logread::LogSegment &segment) override;
  void dropped(const logread::LogDropped &drop) override;

  void write(FILE *out) const;

 private:
  struct Seen {
    std::string time;
    std::optional<double> seconds;
    std::string where;
    std::string line;
    std::string name;
  };
  struct Pair {
    std::string endpoint;  // "pid 1234 zu_ipsec"
    std::string keyword;
    Seen command;
    Seen answer;
    bool timed;
    double milliseconds;
  };
  struct Notice {
    std::string text;
    char priority;
    std::string first_time;
    size_t count;
  };
  // file, segment, pid, channel, keyword
  using PairKey = std::tuple<std::string, size_t, int64_t, std::string, std::string>;

  bool is_other_end(const logread::LogMessage &message, const std::string &where);

  bool show_files_;
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, size_t>>>> by_channel_;
  std::map<PairKey, std::deque<Seen>> waiting_;
  std::vector<PairKey> waiting_order_;
  std::vector<Pair> pairs_;
  std::vector<std::pair<Seen, std::string>> undecoded_;  // and why
  std::vector<Notice> notices_;
  // Sends not yet met by their receive, by file, segment, socket and line:
  // a socket message seen at both ends counts once.
  std::unordered_map<std::string, size_t> unmet_sends_;
  std::vector<std::string> failed_;   // the messages that did not go out, a row each
  std::vector<std::string> dropped_;  // the log's drops in the library's processes
};

// zu log --summary: the report written to out at the end.
class SummarySink : public SummaryBuilder {
 public:
  explicit SummarySink(FILE *out, bool show_files = false) : SummaryBuilder(show_files), out_(out) {}
  bool end() override;

 private:
  FILE *out_;
};

// The keyword of a command or response: its prefix without the mark. A
// command pairs with the next answer of its keyword from the same process
// on the same channel.
std::string keyword_of(const zu_msg &record);

// The label of a message's channel as the tool prints it.
std::string channel_label(const logread::LogMessage &message);

}  // namespace zu::tool
