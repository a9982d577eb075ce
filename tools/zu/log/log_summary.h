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
// A command pairs with an answer of the same capture, clock segment,
// process, channel and keyword; with several files, each endpoint names its
// file.
//
// What it keeps is bounded, whatever the capture's size: every count and
// the latency figures are exact; each list keeps its first kListed rows
// and counts the rest; a command waits for its answer within its segment,
// and at most kWaiting of one key wait (the oldest then has none).
class SummaryBuilder : public logread::LogSink {
 public:
  explicit SummaryBuilder(bool show_files = false) : show_files_(show_files) {}
  void message(const logread::LogMessage &message) override;
  void notice(const logread::LogNotice &notice) override;
  void unreadable(const logread::LogUnreadable &unreadable) override;
  void segment(const logread::LogSegment &segment) override;
  void dropped(const logread::LogDropped &drop) override;

  void write(FILE *out) const;

  static constexpr size_t kListed = 100;
  static constexpr size_t kWaiting = 64;

 private:
  // The first kListed rows of a list, and how many it has in all.
  template <class Row>
  struct Listed {
    std::vector<Row> rows;
    size_t count = 0;
    void add(Row row) {
      if (count++ < kListed) rows.push_back(std::move(row));
    }
  };
  // The latency of an endpoint's pairs of one keyword.
  struct Latency {
    size_t pairs = 0;
    size_t timed = 0;
    double least = 0, most = 0, total = 0;  // milliseconds, of the timed ones
  };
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
  // capture, segment, pid, channel, keyword
  using PairKey = std::tuple<size_t, size_t, int64_t, std::string, std::string>;

  bool is_other_end(const logread::LogMessage &message);
  void unanswered(const PairKey &key, Seen seen);
  void end_waits();

  bool show_files_;
  size_t capture_ = 0;  // the captures begun so far
  std::vector<std::pair<std::string, std::vector<std::pair<std::string, size_t>>>> by_channel_;
  std::map<PairKey, std::deque<Seen>> waiting_;  // the current segment's
  std::vector<PairKey> waiting_order_;
  Listed<Pair> pairs_;
  std::map<std::pair<std::string, std::string>, Latency> latency_;  // by endpoint and keyword
  Listed<std::string> unanswered_;  // of segments ended, and of waits given up
  Listed<std::pair<Seen, std::string>> undecoded_;  // and why
  std::vector<Notice> notices_;
  // Sends not yet met by their receive, by capture, segment, socket and
  // line: a socket message seen at both ends counts once.
  std::unordered_map<std::string, size_t> unmet_sends_;
  Listed<std::string> failed_;   // the messages that did not go out, a row each
  Listed<std::string> dropped_;  // the log's drops in the library's processes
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
// on the same channel. A view of the type catalogue, which lasts.
std::string_view keyword_of(const zu_msg &record);

// The label of a message's channel as the tool prints it: a view of the
// message's text, or of a literal.
std::string_view channel_label(const logread::LogMessage &message);

}  // namespace zu::tool
