// zu log --svg FILE: the sequence diagram of the messages found in a log.
// Lanes are the processes ("pid 1503", shown with the process's name where
// the capture gives one: "pid 1503 imsd") and the modem. A socket message is
// one arrow from its sender to its receiver: the sender's "out" entry and
// the receiver's "in" entry are paired by socket, line and time; an end
// whose other end is not in the log goes to a stub lane for its socket.
#pragma once

#include <cstdint>
#include <cstdio>
#include <deque>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "log_outcome.h"
#include "page_files.h"
#include "sequence_svg.h"
#include "sink.h"

namespace zu::tool {

// Gathers the rows of the diagram, message by message, keeping little per
// message; lays the lanes out when the first page is written.
class SequenceBuilder : public logread::LogSink {
 public:
  // Rows on a page at most; fewer where their texts are long.
  static constexpr size_t kPageRows = 1000;

  // kept_rows: the rows kept, for a diagram of which only the first are
  // drawn (the page's): later rows are counted, and their messages given in
  // the heading's total; a later socket end still meets a kept one.
  explicit SequenceBuilder(size_t kept_rows = SIZE_MAX) : kept_rows_(kept_rows) {}

  void message(const logread::LogMessage &message) override;
  void notice(const logread::LogNotice &notice) override;
  void segment(const logread::LogSegment &segment) override;
  void unreadable(const logread::LogUnreadable &unreadable) override;
  void process_name(const logread::LogProcessName &name) override;
  void dropped(const logread::LogDropped &drop) override;

  // The pages of the diagram: at least one; of the rows kept.
  size_t page_count();
  // Whether every row was kept.
  bool whole() const { return rows_left_out_ == 0; }
  // Writes page (from 0) to out, with links to the neighbour pages named
  // previous and next (empty: none); standalone as in write_sequence_svg.
  bool write_page(FILE *out, size_t page, const std::string &previous, const std::string &next, bool standalone);

 private:
  enum class LaneKind : uint8_t { kProcess, kModem, kStub };
  struct Lane {
    uint32_t context;
    LaneKind kind;
    int64_t pid;
    std::string socket;
  };
  struct Text {  // a piece of text_
    size_t at = 0;
    uint32_t size = 0;
  };
  struct End {  // a log line that carries a message
    uint32_t line_number = 0;  // 0: none
    uint32_t line = 0;         // index in names_
    logread::Direction direction = logread::Direction::kUnknown;
  };
  struct Item {
    RowKind kind = RowKind::kMessage;
    bool directed = true;
    bool failed = false;
    bool warned = false;
    uint32_t context = 0;
    uint32_t from = 0, to = 0;  // lane ids
    uint32_t type = 0;          // index in names_
    uint32_t label = 0;         // index in names_
    Text time;
    Text notes;  // warnings about it; for a band or note, where it comes from
    End ends[2];
  };
  struct Pending {  // a socket end waiting for its other end
    uint32_t item;
    logread::Direction direction;
    int64_t pid, tid;
    std::optional<double> seconds;
  };

  uint32_t lane(LaneKind kind, int64_t pid, std::string_view socket);
  uint32_t name(std::string_view text);
  Text keep(std::string_view text);
  std::string_view text(Text piece) const { return std::string_view(text_).substr(piece.at, piece.size); }
  void append_note(Item &item, std::string_view more);
  std::string detail(const Item &item) const;
  void socket_end(const logread::LogMessage &message, uint32_t process, Item item);
  void line_row(RowKind kind, std::string_view time, std::string label, std::string where, uint32_t lane = 0);
  bool full() const { return items_.size() >= kept_rows_; }
  void left_out(bool message);
  bool meets_kept_end(const logread::LogMessage &message);
  static bool on_lanes(const Item &item);
  void start_context();
  void finish();
  void paginate();
  // "pid 1503"; with_process: "pid 1503 imsd" where the capture names it.
  std::string lane_name(const Lane &lane, bool with_process) const;

  std::vector<Item> items_;
  std::vector<Lane> lanes_;
  std::unordered_map<std::string, uint32_t> lane_ids_;
  std::vector<std::string> names_;
  std::unordered_map<std::string, uint32_t> name_ids_;
  std::string text_;
  std::unordered_map<std::string, std::deque<Pending>> pending_;  // by context, socket and line
  // The last send that failed, until the warning that says so.
  struct FailedSend {
    size_t item;
    std::string failure;
  };
  std::optional<FailedSend> failed_send_;
  std::vector<std::string> contexts_;                              // the name of each file read
  std::vector<std::string> paths_;                                 // and its path as given
  std::map<std::pair<uint32_t, int64_t>, std::string> process_names_;  // by file and pid: the first given
  size_t files_ = 0;
  // Laid out by finish():
  bool finished_ = false;
  std::vector<uint32_t> shown_;             // the lanes drawn, left to right
  std::vector<uint32_t> position_;          // of each lane id among them
  std::vector<size_t> page_starts_;         // the first row of each page
  std::vector<size_t> messages_before_;     // of each page
  size_t total_messages_ = 0;
  size_t kept_rows_;
  size_t rows_left_out_ = 0;
  size_t messages_left_out_ = 0;
};

// Writes the diagram at the end to the page files, one page to each, each
// linked to its neighbours; a page that cannot be written is reported on
// standard error, and ends the writing.
class DiagramSink : public SequenceBuilder {
 public:
  explicit DiagramSink(PageFiles &pages) : pages_(pages) {}
  bool end() override;

 private:
  PageFiles &pages_;
};

}  // namespace zu::tool
