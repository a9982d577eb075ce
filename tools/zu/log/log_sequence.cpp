#include "log_sequence.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_set>

#include "message_type.h"

namespace zu::tool {
namespace {

// The two ends of a socket message are logged by two processes within
// moments of each other; ends further apart are not one message.
constexpr double kPairWindowSeconds = 2.0;
// Pending ends are swept this often, so that ends that never meet do not
// pile up.
constexpr size_t kSweepEvery = 4096;
constexpr size_t kDetailLineChars = 240;

std::string shortened(std::string_view text, size_t chars) {
  if (text.size() <= chars) return std::string(text);
  return std::string(text.substr(0, chars)) + "\xE2\x80\xA6";
}

bool within_window(const std::optional<double> &a, const std::optional<double> &b) {
  return !a || !b || std::fabs(*a - *b) <= kPairWindowSeconds;
}

std::string_view segment_reason(logread::SegmentStart why) {
  switch (why) {
    case logread::SegmentStart::kFile:
    case logread::SegmentStart::kNextFile: return "file";
    case logread::SegmentStart::kClockBack: return "the clock goes back";
    case logread::SegmentStart::kDivider: return "the log starts again";
    case logread::SegmentStart::kSection: return "a new section of the log";
  }
  return "";
}


// Orders lanes left to right so that arrows stay short: the modem lanes
// first, then each lane after the ones it talks to most (the last placed
// counting most), then swaps of neighbours while they shorten the arrows.
std::vector<uint32_t> lane_order(size_t lanes, const std::vector<bool> &modem,
                                 const std::vector<std::unordered_map<uint32_t, size_t>> &talks) {
  std::vector<uint32_t> order;
  std::vector<long> position(lanes, -1);
  auto place = [&](uint32_t lane) {
    position[lane] = static_cast<long>(order.size());
    order.push_back(lane);
  };
  for (uint32_t lane = 0; lane < lanes; ++lane) {
    if (modem[lane]) place(lane);
  }
  const size_t fixed = order.size();
  while (order.size() < lanes) {
    uint32_t best = 0;
    double best_score = -1;
    for (uint32_t lane = 0; lane < lanes; ++lane) {
      if (position[lane] >= 0) continue;
      double score = 0;
      for (const auto &[other, count] : talks[lane]) {
        if (position[other] >= 0) score += static_cast<double>(count) * static_cast<double>(position[other] + 1);
      }
      if (score > best_score) {
        best = lane;
        best_score = score;
      }
    }
    place(best);
  }
  // The change in total arrow length when the lanes at i and i + 1 trade places.
  auto swap_gain = [&](size_t i) {
    long gain = 0;
    const uint32_t left = order[i], right = order[i + 1];
    for (const auto &[other, count] : talks[left]) {
      if (other != right) gain += static_cast<long>(count) * (std::labs(position[other] - static_cast<long>(i)) -
                                                             std::labs(position[other] - static_cast<long>(i + 1)));
    }
    for (const auto &[other, count] : talks[right]) {
      if (other != left) gain += static_cast<long>(count) * (std::labs(position[other] - static_cast<long>(i + 1)) -
                                                            std::labs(position[other] - static_cast<long>(i)));
    }
    return gain;
  };
  for (int pass = 0; pass < 32; ++pass) {
    bool swapped = false;
    for (size_t i = fixed; i + 1 < order.size(); ++i) {
      if (swap_gain(i) <= 0) continue;
      std::swap(order[i], order[i + 1]);
      position[order[i]] = static_cast<long>(i);
      position[order[i + 1]] = static_cast<long>(i + 1);
      swapped = true;
    }
    if (!swapped) break;
  }
  return order;
}

// At least as many bytes as text takes in the diagram's markup: an XML
// special as its reference, a byte that may not be UTF-8 as U+FFFD.
size_t markup_bound(std::string_view text) {
  size_t bytes = 0;
  for (char c : text) bytes += std::strchr("&<>\"'", c) != nullptr && c != '\0' ? 6 : (c & 0x80 ? 3 : 1);
  return bytes;
}

}  // namespace

bool SequenceBuilder::on_lanes(const Item &item) { return item.kind == RowKind::kMessage || item.kind == RowKind::kDrop; }

uint32_t SequenceBuilder::lane(LaneKind kind, int64_t pid, std::string_view socket) {
  const uint32_t context = static_cast<uint32_t>(contexts_.size() - 1);
  std::string key = std::to_string(context) + '/' + std::to_string(static_cast<int>(kind)) + '/' +
                    std::to_string(pid) + '/' + std::string(socket);
  auto [at, added] = lane_ids_.try_emplace(std::move(key), static_cast<uint32_t>(lanes_.size()));
  if (added) lanes_.push_back({context, kind, pid, std::string(socket)});
  return at->second;
}

uint32_t SequenceBuilder::name(std::string_view text) {
  auto [at, added] = name_ids_.try_emplace(std::string(text), static_cast<uint32_t>(names_.size()));
  if (added) names_.emplace_back(text);
  return at->second;
}

SequenceBuilder::Text SequenceBuilder::keep(std::string_view text) {
  Text piece{text_.size(), static_cast<uint32_t>(text.size())};
  text_ += text;
  return piece;
}

// The joined notes are kept anew; the old piece stays behind unused (a
// message has a warning or two at most).
void SequenceBuilder::append_note(Item &item, std::string_view more) {
  std::string joined(text(item.notes));
  if (!joined.empty()) joined += '\n';
  joined += more;
  item.notes = keep(joined);
}

// "FILE:LINE out: LINE" for each end of the message, then its notes.
std::string SequenceBuilder::detail(const Item &item) const {
  std::string detail;
  for (const End &end : item.ends) {
    if (end.line_number == 0) continue;
    if (!detail.empty()) detail += '\n';
    detail += paths_[item.context] + ":" + std::to_string(end.line_number);
    if (const char *direction = logread::direction_name(end.direction)) detail += std::string(" ") + direction;
    detail += ": " + names_[end.line];
  }
  if (item.notes.size > 0) detail += (detail.empty() ? "" : "\n") + std::string(text(item.notes));
  return detail;
}

void SequenceBuilder::segment(const logread::LogSegment &segment) {
  pending_.clear();
  failed_send_.reset();
  std::string where = base_name(segment.file);
  if (logread::starts_file(segment.why)) {
    ++files_;
    contexts_.push_back(where);
    paths_.emplace_back(segment.file);
    line_row(RowKind::kBand, "", "file " + std::string(segment.file), "");
    return;
  }
  line_row(RowKind::kBand, "",
           std::string(segment_reason(segment.why)) + " \xC2\xB7 " + where + " line " +
               std::to_string(segment.line_number),
           "");
}

void SequenceBuilder::line_row(RowKind kind, std::string_view time, std::string label, std::string where,
                               uint32_t lane) {
  start_context();
  if (full()) return left_out(false);
  Item item;
  item.kind = kind;
  item.from = item.to = lane;
  item.context = static_cast<uint32_t>(contexts_.size() - 1);
  item.time = keep(time);
  item.label = name(label);
  item.notes = keep(where);
  items_.push_back(item);
}

// Records from before any file (a sink fed by hand) count as one file.
void SequenceBuilder::start_context() {
  if (!contexts_.empty()) return;
  contexts_.emplace_back();
  paths_.emplace_back();
}

void SequenceBuilder::left_out(bool message) {
  ++rows_left_out_;
  messages_left_out_ += message;
}

// Whether a socket end of a message past the rows kept meets a kept end.
bool SequenceBuilder::meets_kept_end(const logread::LogMessage &message) {
  if (message.direction == logread::Direction::kUnknown || !message.channel || *message.channel == "modem" ||
      message.failed)
    return false;
  auto waiting = pending_.find(std::to_string(contexts_.size() - 1) + '/' + std::string(*message.channel) + '\n' +
                               std::string(message.line));
  return waiting != pending_.end() && std::any_of(waiting->second.begin(), waiting->second.end(), [&](const Pending &end) {
           return end.direction != message.direction && (end.pid != message.pid || end.tid != message.tid) &&
                  within_window(end.seconds, message.seconds);
         });
}

void SequenceBuilder::message(const logread::LogMessage &message) {
  start_context();
  if (full() && !meets_kept_end(message)) return left_out(true);
  const uint32_t process = lane(LaneKind::kProcess, message.pid, "");
  Item item;
  item.context = static_cast<uint32_t>(contexts_.size() - 1);
  std::string type = message.record ? type_info(message.record->type).enumerator
                                    : (message.cut ? "(cut)" : "(not decoded)");
  std::string label = message.record ? type : (message.cut ? "cut by the log: " : "not decoded: ") +
                                                  shortened(message.line, 12);
  if (std::string outcome = outcome_of(message); !outcome.empty()) label += " " + outcome;
  if (message.channel && *message.channel != "modem") label += " \xC2\xB7 " + std::string(*message.channel);
  if (message.masked) label += " (masked)";
  item.type = name(type);
  item.time = keep(message.time);
  item.label = name(label);
  item.ends[0] = {static_cast<uint32_t>(message.line_number), name(shortened(message.line, kDetailLineChars)),
                  message.direction};
  item.from = item.to = process;
  item.failed = message.failed;

  if (message.direction == logread::Direction::kUnknown || !message.channel) {
    item.directed = false;
    items_.push_back(item);
    return;
  }
  if (*message.channel == "modem") {
    const uint32_t modem = lane(LaneKind::kModem, -1, "");
    (message.direction == logread::Direction::kOut ? item.to : item.from) = modem;
    items_.push_back(item);
    return;
  }
  socket_end(message, process, item);
}

// A socket end meets the oldest waiting end of the other direction with
// the same line on the same socket, from another thread, close in time;
// else it waits, drawn to or from the socket's stub.
void SequenceBuilder::socket_end(const logread::LogMessage &message, uint32_t process, Item item) {
  const bool out = message.direction == logread::Direction::kOut;
  const std::string socket(*message.channel);
  const std::string at = std::to_string(contexts_.size() - 1) + '/' + socket;
  const std::optional<double> &seconds = message.seconds;
  std::string key = at + '\n' + std::string(message.line);
  auto &waiting = pending_[key];
  // A send that failed never reached a receiver: no other end meets it.
  auto other = message.failed ? waiting.end() : std::find_if(waiting.begin(), waiting.end(), [&](const Pending &end) {
    return end.direction != message.direction && (end.pid != message.pid || end.tid != message.tid) &&
           within_window(end.seconds, seconds);
  });
  uint32_t index;
  if (other != waiting.end()) {
    index = other->item;
    Item &paired = items_[index];
    (out ? paired.from : paired.to) = process;
    paired.ends[1] = item.ends[0];
    waiting.erase(other);
  } else {
    const uint32_t stub = lane(LaneKind::kStub, -1, socket);
    item.from = out ? process : stub;
    item.to = out ? stub : process;
    index = static_cast<uint32_t>(items_.size());
    items_.push_back(item);
    if (!message.failed) waiting.push_back({index, message.direction, message.pid, message.tid, seconds});
  }
  if (waiting.empty()) pending_.erase(key);
  if (message.failed && !message.failure.empty()) failed_send_ = FailedSend{index, std::string(message.failure)};

  if (items_.size() % kSweepEvery == 0 && seconds) {
    for (auto entry = pending_.begin(); entry != pending_.end();) {
      std::erase_if(entry->second, [&](const Pending &end) { return !within_window(end.seconds, seconds); });
      entry = entry->second.empty() ? pending_.erase(entry) : std::next(entry);
    }
  }
}

// The warning that says a send failed goes with the send, which comes
// just before it; every other notice is a row of its own.
void SequenceBuilder::notice(const logread::LogNotice &notice) {
  std::string text(notice.text);
  if (notice.priority != 0) text = std::string(1, notice.priority) + " " + text;
  if (failed_send_ && failed_send_->failure == notice.text) {
    Item &item = items_[failed_send_->item];
    item.warned = true;
    append_note(item, text);
    failed_send_.reset();
    return;
  }
  line_row(RowKind::kNote, notice.time, "\xE2\x9A\xA0 " + text,
           std::string(notice.file) + ":" + std::to_string(notice.line_number));
}

void SequenceBuilder::unreadable(const logread::LogUnreadable &unreadable) {
  line_row(RowKind::kNote, "",
           "line " + std::to_string(unreadable.line_number) + " could not be read: " + std::string(unreadable.why),
           std::string(unreadable.file) + ":" + std::to_string(unreadable.line_number));
}

// A drop breaks the lane of its process.
void SequenceBuilder::dropped(const logread::LogDropped &drop) {
  start_context();
  line_row(RowKind::kDrop, drop.time,
           "the log dropped " + std::to_string(drop.count) + " entries (" + std::string(drop.why) + ")",
           std::string(drop.file) + ":" + std::to_string(drop.line_number), lane(LaneKind::kProcess, drop.pid, ""));
}

void SequenceBuilder::process_name(const logread::LogProcessName &name) {
  start_context();
  process_names_.try_emplace({static_cast<uint32_t>(contexts_.size() - 1), name.pid}, name.name);
}

std::string SequenceBuilder::lane_name(const Lane &lane, bool with_process) const {
  std::string name;
  switch (lane.kind) {
    case LaneKind::kProcess:
      name = lane.pid >= 0 ? "pid " + std::to_string(lane.pid) : "process";
      if (with_process) {
        auto known = process_names_.find({lane.context, lane.pid});
        if (known != process_names_.end()) name += " " + known->second;
      }
      break;
    case LaneKind::kModem: name = "modem"; break;
    case LaneKind::kStub: name = "socket " + lane.socket; break;
  }
  // Processes of different files (devices, or days) are different processes.
  if (contexts_.size() > 1) name += " \xC2\xB7 " + contexts_[lane.context];
  return name;
}

void SequenceBuilder::finish() {
  if (finished_) return;
  finished_ = true;
  // One file needs no band to say where it begins.
  if (files_ <= 1 && !items_.empty() && items_.front().kind == RowKind::kBand) items_.erase(items_.begin());
  // A stub made for an end that later met its other end draws nothing.
  std::vector<bool> used(lanes_.size());
  for (const Item &item : items_) {
    if (on_lanes(item)) used[item.from] = used[item.to] = true;
  }
  std::vector<bool> modem(lanes_.size());
  for (size_t i = 0; i < lanes_.size(); ++i) modem[i] = lanes_[i].kind == LaneKind::kModem;
  std::vector<std::unordered_map<uint32_t, size_t>> talks(lanes_.size());
  for (const Item &item : items_) {
    if (item.kind != RowKind::kMessage || item.from == item.to) continue;
    ++talks[item.from][item.to];
    ++talks[item.to][item.from];
  }
  position_.assign(lanes_.size(), 0);
  for (uint32_t lane : lane_order(lanes_.size(), modem, talks)) {
    if (!used[lane]) continue;
    position_[lane] = static_cast<uint32_t>(shown_.size());
    shown_.push_back(lane);
  }
  paginate();
}

// Cuts the rows into pages of kPageRows, or fewer where the file would grow
// past kPageBytes: a bound on the bytes of each row (its texts where they
// are shown and in its tooltip, and the markup around them) and of the
// lane headers every hundred rows.
void SequenceBuilder::paginate() {
  constexpr size_t kPageBytes = 1800 * 1024;
  constexpr size_t kRowMarkup = 900;
  constexpr size_t kLaneMarkup = 400;
  constexpr size_t kPageMarkup = 6000;
  std::vector<size_t> lane_bytes(lanes_.size());
  size_t header_bytes = 0;
  for (uint32_t lane : shown_) {
    lane_bytes[lane] = markup_bound(lane_name(lanes_[lane], true));
    header_bytes += kLaneMarkup + 3 * lane_bytes[lane];
  }
  size_t bytes = 0, rows = 0;
  for (size_t i = 0; i < items_.size(); ++i) {
    const Item &item = items_[i];
    const size_t row_bytes = kRowMarkup + 2 * markup_bound(text(item.time)) + 2 * markup_bound(names_[item.label]) +
                             markup_bound(detail(item)) +
                             (on_lanes(item) ? 3 * (lane_bytes[item.from] + lane_bytes[item.to]) : 0) +
                             (rows % 100 == 0 ? header_bytes : 0);
    if (rows == 0 || rows == kPageRows || bytes + row_bytes > kPageBytes) {
      page_starts_.push_back(i);
      messages_before_.push_back(total_messages_);
      bytes = kPageMarkup + header_bytes;
      rows = 0;
    }
    bytes += row_bytes;
    ++rows;
    total_messages_ += item.kind == RowKind::kMessage;
  }
  if (page_starts_.empty()) {
    page_starts_.push_back(0);
    messages_before_.push_back(0);
  }
}

size_t SequenceBuilder::page_count() {
  finish();
  return messages_before_.size();
}

bool SequenceBuilder::write_page(FILE *out, size_t page, const std::string &previous, const std::string &next,
                                 bool standalone) {
  finish();
  std::vector<SequenceLane> lanes;
  for (uint32_t lane : shown_) {
    std::string label = lane_name(lanes_[lane], true);
    std::string name = lane_name(lanes_[lane], false);
    if (label == name) label.clear();
    lanes.push_back({std::move(name), lanes_[lane].kind == LaneKind::kStub, std::move(label)});
  }
  std::vector<SequenceRow> rows;
  const size_t end = page + 1 < page_starts_.size() ? page_starts_[page + 1] : items_.size();
  for (size_t i = page_starts_[page]; i < end; ++i) {
    const Item &item = items_[i];
    // Only a message or a drop has lanes: a band or a note may come where there are none.
    const bool message = on_lanes(item);
    rows.push_back({item.kind, std::string(text(item.time)), message ? position_[item.from] : 0,
                    message ? position_[item.to] : 0, item.directed, item.failed, item.warned,
                    item.kind == RowKind::kMessage ? names_[item.type] : "", names_[item.label], detail(item)});
  }
  SequencePage where{page + 1, page_count(), messages_before_[page] + 1, total_messages_ + messages_left_out_, previous,
                     next};
  return write_sequence_svg(out, lanes, rows, where, standalone);
}

bool DiagramSink::end() {
  const size_t pages = page_count();
  bool written = true;
  for (size_t page = 0; page < pages && written; ++page) {
    const std::string path = pages_.path(page);
    const std::string previous = page > 0 ? base_name(pages_.path(page - 1)) : "";
    const std::string next = page + 1 < pages ? base_name(pages_.path(page + 1)) : "";
    FILE *out = pages_.open(page, "w");
    written = out != nullptr && write_page(out, page, previous, next, true);
    if (out != nullptr && std::fclose(out) != 0) written = false;
    if (!written) std::fprintf(stderr, "zu log: %s: the diagram could not be written\n", path.c_str());
  }
  return written;
}

}  // namespace zu::tool
