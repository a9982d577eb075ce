#include "pairing.h"

#include <string_view>

namespace zu::logread {
namespace {

// Traffic lines kept per process where the layout shows no thread ids, and
// for how many entries of the capture an untagged one waits for its data.
constexpr size_t kTrafficKept = 8;
constexpr size_t kTrafficAge = 64;

}  // namespace

std::vector<Pairing::Waiting> *Pairing::find(const ThreadKey &key) {
  if (last_.valid && last_.key == key) return last_.waiting;
  auto found = traffic_.find(key);
  last_ = {true, key, found != traffic_.end() ? &found->second : nullptr};
  return last_.waiting;
}

std::vector<Pairing::Waiting> &Pairing::waiting_of(const ThreadKey &key) {
  if (last_.valid && last_.key == key && last_.waiting != nullptr) return *last_.waiting;
  std::vector<Waiting> &waiting = traffic_[key];
  last_ = {true, key, &waiting};
  return waiting;
}

void Pairing::traffic(const LogEntry &entry, const LibraryLine &line, const Traffic &found, size_t entry_number) {
  std::vector<Waiting> &waiting = waiting_of({entry.pid, entry.tid});
  // A thread's traffic line that no data line followed is passed by its
  // next one: a plain receive, or a buffer sent with its length. Where
  // neither thread ids nor thread tags tell the threads apart, a traffic
  // line waits until kTrafficAge entries later.
  bool same_thread_known = entry.tid >= 0 || !line.thread_tag.empty();
  std::erase_if(waiting, [&](const Waiting &t) {
    return (same_thread_known && t.thread_tag == line.thread_tag) || entry_number - t.entry > kTrafficAge;
  });
  if (waiting.size() == kTrafficKept) waiting.erase(waiting.begin());
  waiting.push_back(
      {std::string(line.thread_tag), {std::string(found.socket), found.direction}, found.length, entry_number});
}

// The traffic line a data line belongs to. With thread ids it is the
// thread's own traffic line right before it; without, one of the process's
// waiting traffic lines with the same thread tag. Either way the count must
// agree: a text and its NUL. printable's escapes lengthen the text, so one
// with a backslash is not counted. Several that agree on channel and
// direction are one answer (the oldest is taken); several that do not are
// ambiguous.
Pairing::Owner Pairing::owner_of(const std::vector<Waiting> &waiting, const LibraryLine &line,
                                 const SocketData &data) const {
  Owner owner;
  bool uncounted = data.line.find('\\') != std::string_view::npos;
  int64_t count = static_cast<int64_t>(data.line.size()) + 1;
  const Waiting *same_thread = nullptr;
  for (const Waiting &traffic : waiting) {
    if (traffic.thread_tag != line.thread_tag) continue;
    same_thread = &traffic;
    if (!uncounted && data.whole && traffic.length != count) continue;
    if (owner.traffic == nullptr) {
      owner.traffic = &traffic;
    } else if (owner.traffic->channel.name != traffic.channel.name ||
               owner.traffic->channel.direction != traffic.channel.direction) {
      owner.ambiguous = true;
    }
  }
  if (owner.ambiguous) owner.traffic = nullptr;
  // The one traffic line of its thread, whose count is longer than the
  // text: the text may be cut.
  if (owner.traffic == nullptr && !owner.ambiguous && same_thread != nullptr && waiting.size() == 1 && !uncounted &&
      same_thread->length > count) {
    owner.traffic = same_thread;
    owner.short_of_count = true;
  }
  return owner;
}

DataOwner Pairing::data(const LogEntry &entry, const LibraryLine &line, const SocketData &data, bool log_may_cut) {
  DataOwner found;
  std::vector<Waiting> *waiting = find({entry.pid, entry.tid});
  if (waiting == nullptr) return found;
  Owner owner = owner_of(*waiting, line, data);
  found.ambiguous = owner.ambiguous;
  if (owner.short_of_count) {
    // Shorter than its count: cut, where the log may have cut it;
    // otherwise the data line of another traffic line.
    if (log_may_cut) {
      found.cut = true;
    } else {
      owner.traffic = nullptr;
    }
  }
  if (owner.traffic != nullptr) {
    std::vector<Waiting> &lines = *waiting;
    auto taken = lines.begin() + (owner.traffic - lines.data());
    found.channel = std::move(taken->channel);
    lines.erase(taken);
  }
  return found;
}

}  // namespace zu::logread
