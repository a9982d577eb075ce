/*
 * Keeps records in input order while the outcome of a socket send or modem write is open. With
 * held_ empty a record goes straight to the sink; otherwise it joins the queue as an item that
 * owns its texts. Later library lines settle waiting items through entry and continues_write, and
 * settle_all settles the rest. After settling, each calls release, which hands on the front of the
 * queue up to the first item still waiting.
 */
#include "settling.h"

#include <algorithm>
#include <type_traits>
#include <utility>

namespace zu::logread {
namespace {

// Calls visit on each view of a record that points into the reader's text
// or state; the file's name and the fixed texts of the reader stay where
// they are.
template <class Visit>
void each_text(LogMessage &m, Visit visit) {
  // A text view added to a record has to be visited here as well, or its queued copy would still
  // point into reader text that may have changed by then.
  visit(m.time);
  visit(m.process);
  visit(m.line);
  visit(m.failure);
  if (m.channel) visit(*m.channel);
}
template <class Visit>
void each_text(LogNotice &n, Visit visit) {
  visit(n.time);
  visit(n.text);
}
template <class Visit>
void each_text(LogSegment &, Visit) {}
template <class Visit>
void each_text(LogUnreadable &, Visit) {}
template <class Visit>
void each_text(LogProcessName &n, Visit visit) {
  visit(n.name);
}
template <class Visit>
void each_text(LogDropped &d, Visit visit) {
  visit(d.time);
  visit(d.process);
}

// Copies those texts into texts, one buffer sized first so that it never
// moves, and points the views at the copies.
template <class Record>
void keep_texts(Record &record, std::string &texts) {
  size_t size = 0;
  each_text(record, [&](std::string_view &view) { size += view.size(); });
  texts.clear();
  texts.reserve(size);
  each_text(record, [&](std::string_view &view) {
    if (view.empty()) return;
    size_t at = texts.size();
    texts.append(view);
    view = std::string_view(texts).substr(at);
  });
}

// LogMessage is not in ZU_LOG_SINK_EVENTS, so its overload is written out; std::visit in release
// picks among these by record type.
void hand_on(LogSink &sink, const LogMessage &message) { sink.message(message); }
#define ZU_SETTLING_HAND_ON(event, Record) \
  void hand_on(LogSink &sink, const Record &record) { sink.event(record); }
ZU_LOG_SINK_EVENTS(ZU_SETTLING_HAND_ON)
#undef ZU_SETTLING_HAND_ON

}  // namespace

template <class Kept>
Settling::Item &Settling::queue(Kept &&record) {
  if (spare_.empty()) {
    held_.push_back(std::make_unique<Item>());
  } else {
    held_.push_back(std::move(spare_.back()));
    spare_.pop_back();
  }
  Item &item = *held_.back();
  keep_texts(item.record.emplace<std::decay_t<Kept>>(std::forward<Kept>(record)), item.texts);
  // A reused item keeps its old until, which is read only during a wait, and hold sets both
  // together.
  item.wait = Wait::kNone;
  item.thread_tag.clear();
  return item;
}

void Settling::message(LogMessage &&message) {
  if (held_.empty()) return sink_.message(message);
  queue(std::move(message));
}

#define ZU_SETTLING_EVENT(event, Record)                \
  void Settling::event(const Record &record) {          \
    if (held_.empty()) return sink_.event(record);      \
    queue(record);                                      \
  }
ZU_LOG_SINK_EVENTS(ZU_SETTLING_EVENT)
#undef ZU_SETTLING_EVENT

void Settling::hold_send(LogMessage &&message, std::string_view thread_tag) {
  hold(std::move(message), Wait::kSend, thread_tag, kSendWait);
}

void Settling::hold_write(LogMessage &&message, std::string_view thread_tag) {
  message.failed = true;  // until a later write finishes it
  hold(std::move(message), Wait::kWrite, thread_tag, kWriteWait);
}

void Settling::hold(LogMessage &&message, Wait wait, std::string_view thread_tag, size_t entries) {
  Item &item = queue(std::move(message));
  item.wait = wait;
  item.thread_tag = thread_tag;
  // Held at entries_ 100, a send gets until 116: the 16th later entry is still checked for a
  // warning before the wait runs out.
  item.until = entries_ + entries;
}

bool Settling::same_thread(const Item &item, const LogEntry &entry, const LibraryLine &line) {
  const LogMessage &message = std::get<LogMessage>(item.record);
  if (message.pid != entry.pid) return false;
  // Without a thread id two empty tags compare equal, so entry asks for a non-empty tag before it
  // lets a send pass as ok.
  return entry.tid >= 0 ? message.tid == entry.tid : item.thread_tag == line.thread_tag;
}

void Settling::settle(Item &item, bool failed, std::string_view failure) {
  LogMessage &message = std::get<LogMessage>(item.record);
  message.failed = failed;
  // The failure line gets a string of its own, since appending it to texts could reallocate that
  // buffer and leave the record's views dangling.
  item.failure.assign(failure);
  message.failure = item.failure;
  item.wait = Wait::kNone;
}

bool Settling::continues_write(const LogEntry &entry, const LibraryLine &line, bool unfinished) {
  for (const std::unique_ptr<Item> &held : held_) {
    Item &item = *held;
    if (item.wait != Wait::kWrite || !same_thread(item, entry, line)) continue;
    LogMessage &message = std::get<LogMessage>(item.record);
    // An unfinished retry counts too: a held write, one retry that leaves bytes and one that
    // finishes give attempts 3 and failed false.
    ++message.attempts;
    if (!unfinished) settle(item, false, {});
    release();
    return true;
  }
  return false;
}

void Settling::entry(const LogEntry &entry, const LibraryLine &line) {
  ++entries_;
  if (held_.empty()) return;
  std::string_view failed_socket;
  const bool send_failed = recognise_send_failure(line, failed_socket);
  const bool restart = is_write_restart(line);
  for (const std::unique_ptr<Item> &held : held_) {
    Item &item = *held;
    if (item.wait == Wait::kNone) continue;
    const LogMessage &message = std::get<LogMessage>(item.record);
    if (item.wait == Wait::kSend) {
      // The warning names the socket; without thread ids or tags, any
      // other line of the process may be another thread's.
      if (send_failed && message.pid == entry.pid && (entry.tid < 0 || entry.tid == message.tid) &&
          message.channel == failed_socket) {
        settle(item, true, line.text);
      } else if ((entry.tid >= 0 || !item.thread_tag.empty()) && same_thread(item, entry, line)) {
        // A warning would come right after the data line, so another line of that thread first
        // means the send went out.
        settle(item, false, {});
      }
    } else if (restart && same_thread(item, entry, line)) {
      settle(item, true, line.text);
    }
    // A wait that ran out: a send that no warning followed went out; a
    // write that nothing finished did not.
    if (item.wait != Wait::kNone && entries_ >= item.until) settle(item, item.wait == Wait::kWrite, {});
  }
  release();
}

void Settling::settle_all() {
  for (const std::unique_ptr<Item> &held : held_) {
    Item &item = *held;
    if (item.wait != Wait::kNone) settle(item, item.wait == Wait::kWrite, {});
  }
  // Nothing waits any more, so this empties held_ and later records go straight to the sink again.
  release();
}

void Settling::release() {
  // With a waiting send, a notice and a waiting write queued, settling the send releases the first
  // two and leaves the write at the front.
  while (!held_.empty() && held_.front()->wait == Wait::kNone) {
    std::unique_ptr<Item> item = std::move(held_.front());
    held_.pop_front();
    std::visit([&](const auto &record) { hand_on(sink_, record); }, item->record);
    item->record.emplace<LogSegment>();  // the decoded record is freed now
    spare_.push_back(std::move(item));
  }
}

}  // namespace zu::logread
