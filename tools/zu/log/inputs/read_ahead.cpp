/*
 * Moves a source's blocks from a reading thread to the caller's through a short queue, one mutex
 * and one condition variable serving both directions. The reader gives each block to the target
 * before queueing it; next() takes them in order and runs the pause callback itself. Page memory
 * goes round: filled, queued, handed out, then spare for the reader again.
 */
#include "read_ahead.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace zu::tool {

ReadAhead::ReadAhead(Blocks &source, CaptureTarget &target) : source_(source), target_(target) {
  source_.on_pause([this] { put({{}, 0, true}); });
  thread_ = std::thread([this] { run(); });
}

ReadAhead::~ReadAhead() {
  {
    std::lock_guard lock(mutex_);
    stopped_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void ReadAhead::put(Item item) {
  std::unique_lock lock(mutex_);
  // stopped_ also ends this wait: a reader stuck at a full queue would otherwise never reach the
  // end of run(), and the destructor's join() would hang.
  changed_.wait(lock, [this] { return ready_.size() < kMostReady || stopped_; });
  ready_.push_back(std::move(item));
  changed_.notify_all();
}

PageMemory ReadAhead::spare_memory(size_t at_least) {
  {
    std::lock_guard lock(mutex_);
    if (!spare_.empty() && spare_.back().size >= at_least) {
      PageMemory memory = std::move(spare_.back());
      spare_.pop_back();
      return memory;
    }
  }
  return page_memory(std::max(at_least, kBlockBytes));
}

void ReadAhead::run() {
  for (;;) {
    PageMemory memory = spare_memory(kBlockBytes);
    std::string_view block;
    if (!source_.next_into(block, memory.bytes.get(), memory.size)) break;
    target_.bytes(block);
    if (block.data() != memory.bytes.get()) {
      // The source read into a buffer of its own.
      if (block.size() > memory.size) memory = spare_memory(block.size());
      std::memcpy(memory.bytes.get(), block.data(), block.size());
    }
    {
      std::lock_guard lock(mutex_);
      if (stopped_) break;
    }
    put({std::move(memory), block.size(), false});
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

bool ReadAhead::next(std::string_view &block) {
  std::unique_lock lock(mutex_);
  // The view given out last ends here, since its memory goes back to the reader to be overwritten.
  if (current_.bytes) spare_.push_back(std::move(current_));
  for (;;) {
    changed_.wait(lock, [this] { return !ready_.empty() || ended_; });
    if (ready_.empty()) return false;
    Item item = std::move(ready_.front());
    ready_.pop_front();
    changed_.notify_all();
    if (!item.pause) {
      current_ = std::move(item.memory);
      block = std::string_view(current_.bytes.get(), item.length);
      return true;
    }
    // The callback runs unlocked, so the reader can go on queueing meanwhile.
    lock.unlock();
    if (paused_) paused_();
    lock.lock();
  }
}

}  // namespace zu::tool
