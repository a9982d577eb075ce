/*
 * Condenses a log into tallies and lists, and prints them as plain text. Each message runs through
 * message(), which files undecoded ones apart, notes failures, counts a socket message once though
 * both its ends are logged, and then pairs commands with answers. Waiting commands and unmet sends
 * carry over from call to call until segment() closes them, so events must arrive in log order.
 * write() changes nothing: commands still waiting are listed as unanswered but go on waiting.
 */
#include "log_summary.h"

#include <algorithm>

#include "message_type.h"

namespace zu::tool {
namespace {

// A linear search that adds fresh at the back when nothing matches, so entries stay in the order
// first seen, which is also the order printed. The reference holds only until the same vector
// grows again.
template <class T, class Find>
T &entry_for(std::vector<T> &entries, Find matches, T fresh) {
  auto found = std::find_if(entries.begin(), entries.end(), matches);
  if (found != entries.end()) return *found;
  return entries.emplace_back(std::move(fresh));
}

// A negative pid means unknown: with show_file, "a.log", 1503 and "modem" give "a.log pid 1503
// modem", and pid -1 gives "a.log pid ? modem".
std::string endpoint_of(bool show_file, const std::string &file, int64_t pid, const std::string &channel) {
  return (show_file ? file + " " : "") + (pid >= 0 ? "pid " + std::to_string(pid) : std::string("pid ?")) + " " +
         channel;
}

void heading(FILE *out, const char *title, bool empty) { std::fprintf(out, "%s%s\n", title, empty ? ": none" : ""); }

// The rows of a list left out.
void more(FILE *out, size_t listed, size_t count, const char *what) {
  // The test also keeps the unsigned subtraction from wrapping: 20 listed of 25 gives "5 more", 20
  // of 20 prints nothing.
  if (count > listed) std::fprintf(out, "  ... and %zu more %s\n", count - listed, what);
}

}  // namespace

// The type's prefix without its last character. A command and its answer must yield the same
// keyword here, as it is part of the key that pairs them.
std::string_view keyword_of(const zu_msg &record) {
  const std::string_view prefix = type_info(record.type).prefix;
  return prefix.empty() ? prefix : prefix.substr(0, prefix.size() - 1);
}

std::string_view channel_label(const logread::LogMessage &message) {
  return message.channel ? *message.channel : "(no channel)";
}

void SummaryBuilder::message(const logread::LogMessage &message) {
  std::string where(message.file);
  std::string channel(channel_label(message));
  if (!message.record) {
    // The line number goes into where only for undecoded lines; for commands and answers below it
    // stays the bare file name, because endpoint_of() takes it as the file.
    Seen seen{std::string(message.time), message.seconds, where + ":" + std::to_string(message.line_number),
              std::string(message.line), ""};
    undecoded_.add({std::move(seen), message.cut ? "cut short by the log" : "no known keyword"});
    return;
  }
  const zu_msg &record = *message.record;
  const std::string &name = type_info(record.type).enumerator;
  // A failed message is listed here and still counted by channel below, since is_other_end()
  // returns false for it.
  if (message.failed) {
    std::string row = endpoint_of(show_files_, where, message.pid, channel) + "  " + std::string(message.time) + "  " +
                      std::string(message.line);
    if (message.attempts > 1) row += "  (" + std::to_string(message.attempts) + " attempts)";
    if (!message.failure.empty()) row += "  " + std::string(message.failure);
    failed_.add(std::move(row));
  }
  // is_other_end() changes unmet_sends_, so it must be called once per message.
  if (!is_other_end(message)) {
    auto &types = entry_for(by_channel_, [&](const auto &e) { return e.first == channel; }, {channel, {}}).second;
    ++entry_for(types, [&](const auto &e) { return e.first == name; }, {name, 0}).second;
  }

  std::string_view kind = type_info(record.type).kind;
  if (kind != "command" && kind != "response") return;
  Seen seen{std::string(message.time), message.seconds, where, std::string(message.line), name};
  // The pid is in the key, so each process pairs its own entries. If pid 10 logs a command out and
  // its answer in, and pid 20 logs the same two from the other side, that makes two pairs, each
  // with its own latency.
  PairKey key{capture_, message.segment, message.pid, channel, std::string(keyword_of(record))};
  if (kind == "command") {
    if (message.failed) return;  // it never went out: no answer waits for it
    // Must come before waiting_[key] creates the entry. A key stays in the map when its queue runs
    // empty, so it enters waiting_order_ once, and at(key) finds it later.
    if (waiting_.find(key) == waiting_.end()) waiting_order_.push_back(key);
    std::deque<Seen> &waiting = waiting_[key];
    waiting.push_back(std::move(seen));
    // Past kWaiting commands under one key, the oldest is given up as unanswered, which bounds the
    // queue.
    if (waiting.size() > kWaiting) {
      unanswered(key, std::move(waiting.front()));
      waiting.pop_front();
    }
    return;
  }
  // Answers take the oldest command first: commands A, B and then answers x, y pair as A-x, B-y.
  // An answer that no command waits for is left out of the pairs.
  auto waiting = waiting_.find(key);
  if (waiting == waiting_.end() || waiting->second.empty()) return;
  Pair pair{endpoint_of(show_files_, where, message.pid, channel), std::get<4>(key), std::move(waiting->second.front()),
            std::move(seen), false, 0};
  waiting->second.pop_front();
  // Within a segment the clock may still step back a little (logcat's
  // merge of buffers): a pair is timed only when the answer is not earlier.
  if (pair.command.seconds && pair.answer.seconds && *pair.answer.seconds >= *pair.command.seconds) {
    pair.timed = true;
    pair.milliseconds = (*pair.answer.seconds - *pair.command.seconds) * 1000;
  }
  Latency &latency = latency_[{pair.endpoint, pair.keyword}];
  ++latency.pairs;
  if (pair.timed) {
    // The first timed pair sets least outright, as a starting zero would beat any real time; timed
    // is therefore raised last. Times of 30 and 20 ms leave least 20, most 30, total 50.
    latency.least = latency.timed == 0 ? pair.milliseconds : std::min(latency.least, pair.milliseconds);
    latency.most = std::max(latency.most, pair.milliseconds);
    latency.total += pair.milliseconds;
    ++latency.timed;
  }
  pairs_.add(std::move(pair));
}

void SummaryBuilder::unanswered(const PairKey &key, Seen seen) {
  std::string row = endpoint_of(show_files_, seen.where, std::get<2>(key), std::get<3>(key));
  // Padded to the same 24 columns that write() gives commands still waiting, so both sorts of row
  // line up. A longer endpoint is not cut.
  row.resize(std::max<size_t>(row.size(), 24), ' ');
  unanswered_.add(row + " " + seen.time + "  " + seen.line);
}

// A segment ends: its commands waiting for an answer have none.
void SummaryBuilder::end_waits() {
  // Goes by waiting_order_ to report keys in the order they first waited; queues already emptied
  // by answers add nothing.
  for (const PairKey &key : waiting_order_) {
    for (Seen &seen : waiting_.at(key)) unanswered(key, std::move(seen));
  }
  waiting_.clear();
  waiting_order_.clear();
}

// Whether message is the receiving end of a send already counted. Unmet
// sends are kept for a while only: a capture may show one end alone.
bool SummaryBuilder::is_other_end(const logread::LogMessage &message) {
  constexpr size_t kUnmetKept = 4096;
  if (!message.channel || *message.channel == "modem" || message.failed) return false;
  // No pid in this key, unlike PairKey: the two ends of a socket message come from different
  // processes.
  std::string key = std::to_string(capture_) + '\n' + std::to_string(message.segment) + '\n' + std::string(*message.channel) + '\n' +
                    std::string(message.line);
  if (message.direction == logread::Direction::kOut) {
    // Forgets all unmet sends at once when full; a receiving end that turns up afterwards counts
    // as a message of its own.
    if (unmet_sends_.size() >= kUnmetKept) unmet_sends_.clear();
    ++unmet_sends_[key];
    return false;
  }
  auto unmet = unmet_sends_.find(key);
  if (message.direction != logread::Direction::kIn || unmet == unmet_sends_.end()) return false;
  // Equal lines are counted, not just remembered: two sends absorb two receiving ends, and a third
  // counts as a new message.
  if (--unmet->second == 0) unmet_sends_.erase(unmet);
  return true;
}

// Keys made before capture_ rises keep the old number, so end_waits() still finds them.
void SummaryBuilder::segment(const logread::LogSegment &segment) {
  if (segment.why == logread::SegmentStart::kFile) ++capture_;
  if (segment.why == logread::SegmentStart::kNextFile) return;  // the capture's clock and pairing go on
  end_waits();
  unmet_sends_.clear();
}

void SummaryBuilder::dropped(const logread::LogDropped &drop) {
  dropped_.add((drop.pid >= 0 ? "pid " + std::to_string(drop.pid) : std::string("pid ?")) +
                     (drop.process.empty() ? "" : " " + std::string(drop.process)) + "  " +
                     std::to_string(drop.count) + " entries (" + std::string(drop.why) + ")  " +
                     (drop.time.empty() ? "" : std::string(drop.time) + "  ") + std::string(drop.file) + ":" +
                     std::to_string(drop.line_number));
}

void SummaryBuilder::notice(const logread::LogNotice &notice) {
  // Notices are grouped by text alone; priority and time are those of the first. The count starts
  // at 0 because the line below raises it for new and known entries alike.
  Notice &entry = entry_for(notices_, [&](const Notice &n) { return n.text == notice.text; },
                            {std::string(notice.text), notice.priority, std::string(notice.time), 0});
  ++entry.count;
}

void SummaryBuilder::unreadable(const logread::LogUnreadable &unreadable) {
  Seen seen{"", std::nullopt, std::string(unreadable.file) + ":" + std::to_string(unreadable.line_number), "", ""};
  undecoded_.add({std::move(seen), std::string(unreadable.why)});
}

bool SummarySink::end() {
  write(out_);
  std::fflush(out_);
  return true;
}

void SummaryBuilder::write(FILE *out) const {
  heading(out, "Messages by channel", by_channel_.empty());
  for (const auto &[channel, types] : by_channel_) {
    size_t total = 0;
    std::string list;
    for (const auto &[name, count] : types) {
      total += count;
      list += (list.empty() ? "" : ", ") + name + " " + std::to_string(count);
    }
    std::fprintf(out, "  %-14s %4zu  %s\n", channel.c_str(), total, list.c_str());
  }

  // Rounds to the nearest whole number, for values not below zero: 12.5 gives "13 ms", 12.4 gives
  // "12 ms".
  auto milliseconds = [](double value) { return std::to_string(static_cast<long long>(value + 0.5)) + " ms"; };
  heading(out, "\nCommands and their answers", pairs_.count == 0);
  for (const Pair &pair : pairs_.rows) {
    std::string latency = pair.timed ? milliseconds(pair.milliseconds) : "?";
    std::fprintf(out, "  %-24s %-16s %s -> %s  %8s\n", pair.endpoint.c_str(), pair.keyword.c_str(),
                 pair.command.time.c_str(), pair.answer.time.c_str(), latency.c_str());
  }
  // The table by endpoint appears only when the list was cut short. It covers the listed pairs
  // too, and its pair count includes untimed ones, while the mean divides by the timed alone.
  if (pairs_.count > pairs_.rows.size()) {
    more(out, pairs_.rows.size(), pairs_.count, "pairs; all of them by endpoint and keyword:");
    for (const auto &[at, latency] : latency_) {
      std::string figures = latency.timed == 0 ? "untimed"
                                               : milliseconds(latency.least) + " least, " +
                                                     milliseconds(latency.total / static_cast<double>(latency.timed)) +
                                                     " mean, " + milliseconds(latency.most) + " most";
      std::fprintf(out, "  %-24s %-16s %6zu pairs  %s\n", at.first.c_str(), at.second.c_str(), latency.pairs,
                   figures.c_str());
    }
  }

  // Those of segments ended first, then those still waiting.
  size_t listed = unanswered_.rows.size(), unanswered = unanswered_.count;
  for (const auto &[key, waiting] : waiting_) unanswered += waiting.size();
  heading(out, "\nCommands without an answer in the log", unanswered == 0);
  for (const std::string &row : unanswered_.rows) std::fprintf(out, "  %s\n", row.c_str());
  for (const PairKey &key : waiting_order_) {
    for (const Seen &seen : waiting_.at(key)) {
      // Leaves the inner loop only; later keys then stop at their first command. The equality
      // relies on unanswered_.rows holding no more than kListed rows.
      if (listed == kListed) break;
      std::string endpoint = endpoint_of(show_files_, seen.where, std::get<2>(key), std::get<3>(key));
      std::fprintf(out, "  %-24s %s  %s\n", endpoint.c_str(), seen.time.c_str(), seen.line.c_str());
      ++listed;
    }
  }
  more(out, listed, unanswered, "commands");

  heading(out, "\nMessages that failed", failed_.count == 0);
  for (const std::string &row : failed_.rows) std::fprintf(out, "  %s\n", row.c_str());
  more(out, failed_.rows.size(), failed_.count, "messages");

  heading(out, "\nEntries the log dropped in the library's processes", dropped_.count == 0);
  for (const std::string &row : dropped_.rows) std::fprintf(out, "  %s\n", row.c_str());
  more(out, dropped_.rows.size(), dropped_.count, "drops");

  heading(out, "\nLines that did not decode", undecoded_.count == 0);
  for (const auto &[seen, why] : undecoded_.rows) {
    std::string shown = seen.line.size() > 60 ? seen.line.substr(0, 60) + "..." : seen.line;
    std::fprintf(out, "  %s  %s: %s\n", seen.where.c_str(), why.c_str(), shown.c_str());
  }
  more(out, undecoded_.rows.size(), undecoded_.count, "lines");

  heading(out, "\nWarnings and errors of the library", notices_.empty());
  for (const Notice &notice : notices_) {
    // A priority of 0 means none was given, and would otherwise print as a NUL byte.
    std::fprintf(out, "  %c %4zux  first %s  %s\n", notice.priority ? notice.priority : '?', notice.count,
                 notice.first_time.c_str(), notice.text.c_str());
  }
}

}  // namespace zu::tool
