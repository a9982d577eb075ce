/*
 * Queues work for one thread, or does it at once when there is none. Callers fill a buffer and
 * hand_on() moves it into jobs_, giving a spare back if there is one; run() takes the jobs in
 * order and returns their buffers to spare_. mutex_ guards jobs_, waiting_, spare_ and ended_, and
 * changed_ wakes both sides. hash_ and facts_ are used without the lock, so findings() drains
 * first.
 */
#include "spool.h"

#include <utility>

namespace zu::tool::exporting {

Spool::Spool(bool threaded) {
  if (threaded) thread_ = std::thread([this] { run(); });
}

Spool::~Spool() {
  if (!thread_.joinable()) return;
  drain();
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Spool::study_here(std::string_view bytes) {
  hash_.add(bytes);
  facts_.add(bytes);
}

void Spool::study(std::string_view bytes) {
  if (!thread_.joinable()) {
    study_here(bytes);
    return;
  }
  studying_.append(bytes);
  if (studying_.size() >= kPiece) hand_on(nullptr, studying_);
}

void Spool::write(std::FILE *stream, std::string_view rows) {
  if (thread_.joinable()) {
    hand_on_copy(stream, rows);
  } else {
    std::fwrite(rows.data(), 1, rows.size(), stream);
  }
}

void Spool::hand_on_copy(std::FILE *stream, std::string_view bytes) {
  copying_.clear();
  copying_.append(bytes);
  hand_on(stream, copying_);
}

void Spool::hand_on(std::FILE *stream, ByteBuffer &bytes) {
  std::unique_lock lock(mutex_);
  // Checked before adding, so the total may pass kMostWaiting by one job, and a job larger than
  // the limit still gets through.
  changed_.wait(lock, [this] { return waiting_ < kMostWaiting; });
  waiting_ += bytes.size();
  jobs_.push_back({stream, std::move(bytes)});
  changed_.notify_all();
  bytes = ByteBuffer();
  if (!spare_.empty()) {
    bytes = std::move(spare_.back());
    spare_.pop_back();
  }
}

void Spool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !jobs_.empty() || ended_; });
    if (jobs_.empty()) return;
    Job &job = jobs_.front();  // a deque's push_back leaves it where it is
    lock.unlock();
    if (job.stream == nullptr) {
      hash_.add(job.bytes.view());
      facts_.add(job.bytes.view());
    } else {
      std::fwrite(job.bytes.view().data(), 1, job.bytes.size(), job.stream);
    }
    lock.lock();
    waiting_ -= job.bytes.size();
    job.bytes.clear();
    spare_.push_back(std::move(job.bytes));
    // Removed only once it is done, so an empty jobs_ tells drain() that the work is finished, not
    // just taken.
    jobs_.pop_front();
    changed_.notify_all();
  }
}

void Spool::drain() {
  if (!thread_.joinable()) return;
  // hand_on() locks mutex_ itself, so this must come before the lock below.
  if (!studying_.empty()) hand_on(nullptr, studying_);
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty(); });
}

ByteFindings Spool::findings() {
  drain();
  return {hash_.finish(), facts_.build(), facts_.device()};
}

}  // namespace zu::tool::exporting
