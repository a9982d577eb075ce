// The outcome of the messages whose later lines tell it: a send on a
// socket, which the library warns of right after its data line when it
// failed, and a modem write that left bytes unwritten, whose retries (or
// the error before the daemon ends) follow from the same thread. While such
// a message waits, everything the reader hands on after it waits too, as a
// copy, so that the sink still sees all in the order of the input; when
// nothing waits, records go straight through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "entry.h"
#include "line_kinds.h"
#include "sink.h"

namespace zu::logread {

// How many of the library's entries a message waits for its outcome at
// most: a failed send's warning comes from the same call, within a few
// entries; a write retries for 1.5 s, in which a busy log writes many.
inline constexpr size_t kSendWait = 16;
inline constexpr size_t kWriteWait = 1024;

class Settling {
 public:
  explicit Settling(LogSink &sink) : sink_(sink) {}

  // A message whose outcome is known (or that has none to wait for).
  void message(LogMessage &&message);
  // A send on a socket: ok unless the library warns that it failed.
  // thread_tag tells its thread apart where the layout shows no thread ids.
  void hold_send(LogMessage &&message, std::string_view thread_tag);
  // A modem write that left bytes unwritten: failed unless a later write of
  // its thread writes the rest.
  void hold_write(LogMessage &&message, std::string_view thread_tag);
  // Whether a modem write's data line continues the thread's held write
  // (it is the same line retried, or its rest); unfinished when it still
  // leaves bytes unwritten. The held write is settled once finished.
  bool continues_write(const LogEntry &entry, const LibraryLine &line, bool unfinished);
  // Each entry of the library, before the reader looks at it: it may tell
  // the outcome of a held message, or end its wait.
  void entry(const LogEntry &entry, const LibraryLine &line);
  // Settles everything held as it stands: a segment or the input ends.
  void settle_all();

#define ZU_SETTLING_EVENT(event, Record) void event(const Record &record);
  ZU_LOG_SINK_EVENTS(ZU_SETTLING_EVENT)
#undef ZU_SETTLING_EVENT

 private:
  enum class Wait { kNone, kSend, kWrite };
#define ZU_SETTLING_RECORD(event, Record) , Record
  using Record = std::variant<LogMessage ZU_LOG_SINK_EVENTS(ZU_SETTLING_RECORD)>;
#undef ZU_SETTLING_RECORD
  struct Item {
    Record record;
    Wait wait = Wait::kNone;  // kNone: settled
    std::string thread_tag;
    size_t until = 0;  // the entry count at which its wait ends
    // The texts its views point to: the record's, and the failure's.
    std::string texts;
    std::string failure;
  };

  void hold(LogMessage &&message, Wait wait, std::string_view thread_tag, size_t entries);
  // Queues a copy of a record, or the record itself when moved.
  template <class Kept>
  Item &queue(Kept &&record);
  static bool same_thread(const Item &item, const LogEntry &entry, const LibraryLine &line);
  static void settle(Item &item, bool failed, std::string_view failure);
  void release();

  LogSink &sink_;
  // Each item on the heap of its own, so that views into its texts stay
  // put; released items are kept for reuse with their texts' capacity.
  std::deque<std::unique_ptr<Item>> held_;
  std::vector<std::unique_ptr<Item>> spare_;
  size_t entries_ = 0;
};

}  // namespace zu::logread
