// The pairing of the library's socket data lines, "[SKT] Data:[LINE]",
// with the traffic lines before them that name their socket and direction,
// within one clock segment.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "entry.h"
#include "line_kinds.h"
#include "sink.h"

namespace zu::logread {

// Where a message went or came from.
struct Channel {
  std::string name;  // "modem", or a socket's name
  Direction direction = Direction::kUnknown;
};

// The traffic line that owns a data line, as far as the log tells.
struct DataOwner {
  std::optional<Channel> channel;  // none when no traffic line owns it, or when ambiguous
  bool ambiguous = false;          // more than one traffic line could own it
  bool cut = false;                // shorter than its traffic line's count: cut by the log
};

class Pairing {
 public:
  Pairing() = default;
  // Not copied: it keeps a pointer into its own map.
  Pairing(const Pairing &) = delete;
  Pairing &operator=(const Pairing &) = delete;

  // Forgets every traffic line: a segment begins.
  void clear() {
    traffic_.clear();
    last_ = {};
  }
  // A traffic line, which a data line may follow; entry_number counts the
  // entries read so far (ReadCounts::entries).
  void traffic(const LogEntry &entry, const LibraryLine &line, const Traffic &traffic, size_t entry_number);
  // A data line: the traffic line that owns it, if any, is taken.
  // log_may_cut says that the log may have cut the line where it ends.
  DataOwner data(const LogEntry &entry, const LibraryLine &line, const SocketData &data, bool log_may_cut);
  // Any line of the library but a traffic line: with thread ids, a data
  // line follows its traffic line with nothing of the same thread between,
  // so any other line ends the wait.
  // Entries of a thread (of a process, where tid is -1) dropped by the log:
  // no data line pairs with a traffic line across the gap.
  void dropped(int64_t pid, int64_t tid) {
    std::erase_if(traffic_, [&](const auto &waiting) {
      return waiting.first.first == pid && (tid < 0 || waiting.first.second == tid);
    });
    last_ = {};
  }
  void other_line(const LogEntry &entry) {
    if (entry.tid < 0 || traffic_.empty()) return;
    // Emptied rather than erased: the thread's next traffic line reuses
    // its place and its vector.
    if (std::vector<Waiting> *waiting = find({entry.pid, entry.tid})) waiting->clear();
  }

 private:
  // A traffic line that a data line may follow.
  struct Waiting {
    std::string thread_tag;  // "[PS2:67]", or empty
    Channel channel;
    int64_t length;  // its byte count
    size_t entry;    // the entry_number it came with
  };
  using ThreadKey = std::pair<int64_t, int64_t>;  // pid, tid (-1 when not shown)
  struct ThreadKeyHash {
    size_t operator()(const ThreadKey &key) const { return std::hash<int64_t>()(key.first * 1000003 ^ key.second); }
  };
  // Where a data line's channel came from.
  struct Owner {
    const Waiting *traffic = nullptr;  // none when no traffic line owns it
    bool ambiguous = false;
    bool short_of_count = false;  // its text is shorter than the traffic line's count
  };

  Owner owner_of(const std::vector<Waiting> &waiting, const LibraryLine &line, const SocketData &data) const;
  // The traffic lines of a thread: null when it has none (find), or made
  // (waiting_of).
  std::vector<Waiting> *find(const ThreadKey &key);
  std::vector<Waiting> &waiting_of(const ThreadKey &key);

  std::unordered_map<ThreadKey, std::vector<Waiting>, ThreadKeyHash> traffic_;
  // The thread looked up last, and what was found: most library lines
  // come from the thread of the line before. The map's elements stay put
  // until erased, which forgets it.
  struct Looked {
    bool valid = false;
    ThreadKey key;
    std::vector<Waiting> *waiting = nullptr;
  };
  Looked last_;
};

}  // namespace zu::logread
