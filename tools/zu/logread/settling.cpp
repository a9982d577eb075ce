#include "settling.h"

#include <algorithm>
#include <utility>

namespace zu::logread {
namespace {

// Points view at a copy of its text that item's list keeps.
void keep(std::string_view &view, std::forward_list<std::string> &kept) {
  if (view.empty()) return;
  view = kept.emplace_front(view);
}

// Copies the texts of a record that point into the reader's text or state;
// the file's name and the fixed texts of the reader stay where they are.
void keep_texts(LogMessage &m, std::forward_list<std::string> &kept) {
  keep(m.time, kept);
  keep(m.process, kept);
  keep(m.line, kept);
  keep(m.failure, kept);
  if (m.channel) keep(*m.channel, kept);
}
void keep_texts(LogNotice &n, std::forward_list<std::string> &kept) {
  keep(n.time, kept);
  keep(n.text, kept);
}
void keep_texts(LogSegment &, std::forward_list<std::string> &) {}
void keep_texts(LogUnreadable &, std::forward_list<std::string> &) {}
void keep_texts(LogProcessName &n, std::forward_list<std::string> &kept) { keep(n.name, kept); }
void keep_texts(LogDropped &d, std::forward_list<std::string> &kept) {
  keep(d.time, kept);
  keep(d.process, kept);
}

void hand_on(LogSink &sink, const LogMessage &message) { sink.message(message); }
#define ZU_SETTLING_HAND_ON(event, Record) \
  void hand_on(LogSink &sink, const Record &record) { sink.event(record); }
ZU_LOG_SINK_EVENTS(ZU_SETTLING_HAND_ON)
#undef ZU_SETTLING_HAND_ON

}  // namespace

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
  item.until = entries_ + entries;
}

Settling::Item &Settling::queue(Record record) {
  Item &item = held_.emplace_back();
  item.record = std::move(record);
  std::visit([&](auto &kept) { keep_texts(kept, item.kept); }, item.record);
  return item;
}

bool Settling::same_thread(const Item &item, const LogEntry &entry, const LibraryLine &line) {
  const LogMessage &message = std::get<LogMessage>(item.record);
  if (message.pid != entry.pid) return false;
  return entry.tid >= 0 ? message.tid == entry.tid : item.thread_tag == line.thread_tag;
}

void Settling::settle(Item &item, bool failed, std::string_view failure) {
  LogMessage &message = std::get<LogMessage>(item.record);
  message.failed = failed;
  message.failure = failure;
  keep(message.failure, item.kept);
  item.wait = Wait::kNone;
}

bool Settling::continues_write(const LogEntry &entry, const LibraryLine &line, bool unfinished) {
  for (Item &item : held_) {
    if (item.wait != Wait::kWrite || !same_thread(item, entry, line)) continue;
    LogMessage &message = std::get<LogMessage>(item.record);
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
  for (Item &item : held_) {
    if (item.wait == Wait::kNone) continue;
    const LogMessage &message = std::get<LogMessage>(item.record);
    if (item.wait == Wait::kSend) {
      // The warning names the socket; without thread ids or tags, any
      // other line of the process may be another thread's.
      if (send_failed && message.pid == entry.pid && (entry.tid < 0 || entry.tid == message.tid) &&
          message.channel == failed_socket) {
        settle(item, true, line.text);
      } else if ((entry.tid >= 0 || !item.thread_tag.empty()) && same_thread(item, entry, line)) {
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
  for (Item &item : held_) {
    if (item.wait != Wait::kNone) settle(item, item.wait == Wait::kWrite, {});
  }
  release();
}

void Settling::release() {
  while (!held_.empty() && held_.front().wait == Wait::kNone) {
    std::visit([&](const auto &record) { hand_on(sink_, record); }, held_.front().record);
    held_.pop_front();
  }
}

}  // namespace zu::logread
