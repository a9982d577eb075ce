// Blocks read on a thread of their own, a few ahead of the one that parses
// them: each is handed to the capture's target on that thread as it is
// read (the export hashes it there), so the parsing thread neither waits
// for the kernel's copy nor hashes.
#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "blocks.h"
#include "capture_reading.h"

namespace zu::tool {

class ReadAhead : public Blocks {
 public:
  // Reads source, whose blocks go to target's bytes() first; both stay the
  // caller's and must outlive this.
  ReadAhead(Blocks &source, CaptureTarget &target);
  // Stops reading and waits for the thread.
  ~ReadAhead() override;
  ReadAhead(const ReadAhead &) = delete;
  ReadAhead &operator=(const ReadAhead &) = delete;

  bool next(std::string_view &block) override;
  // What the source said at its end; once next() has returned false.
  std::string error() const override { return source_.error(); }
  // Called on the caller's thread, in the order of the blocks.
  void on_pause(std::function<void()> paused) override { paused_ = std::move(paused); }

 private:
  struct Item {
    PageMemory memory;
    size_t length = 0;
    bool pause = false;  // the input paused here
  };
  PageMemory spare_memory(size_t at_least);
  void run();
  void put(Item item);

  // A few blocks in flight, of this size.
  static constexpr size_t kMostReady = 4;
  static constexpr size_t kBlockBytes = 1 << 20;

  Blocks &source_;
  CaptureTarget &target_;
  std::function<void()> paused_;
  PageMemory current_;  // the block handed out last
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Item> ready_;
  std::vector<PageMemory> spare_;
  bool ended_ = false;    // the source is done
  bool stopped_ = false;  // the caller wants no more
  std::thread thread_;
};

}  // namespace zu::tool
