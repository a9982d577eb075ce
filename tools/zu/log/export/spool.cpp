#include "spool.h"

#include <utility>

namespace zu::tool::exporting {

Spool::Spool() : thread_([this] { run(); }) {}

Spool::~Spool() {
  drain();
  {
    std::lock_guard lock(mutex_);
    ended_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void Spool::study(std::string_view bytes) {
  studying_.append(bytes);
  if (studying_.size() >= kPiece) studying_ = hand_on({nullptr, std::move(studying_)});
}

std::string Spool::write(std::FILE *stream, std::string rows) { return hand_on({stream, std::move(rows)}); }

std::string Spool::hand_on(Job job) {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return waiting_ < kMostWaiting; });
  waiting_ += job.bytes.size();
  jobs_.push_back(std::move(job));
  changed_.notify_all();
  if (spare_.empty()) return {};
  std::string spare = std::move(spare_.back());
  spare_.pop_back();
  return spare;
}

void Spool::run() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [this] { return !jobs_.empty() || ended_; });
    if (jobs_.empty()) return;
    Job &job = jobs_.front();
    lock.unlock();
    if (job.stream == nullptr) {
      hash_.add(job.bytes);
      facts_.add(job.bytes);
    } else {
      std::fwrite(job.bytes.data(), 1, job.bytes.size(), job.stream);
    }
    lock.lock();
    waiting_ -= job.bytes.size();
    job.bytes.clear();
    spare_.push_back(std::move(job.bytes));
    jobs_.pop_front();
    changed_.notify_all();
  }
}

void Spool::drain() {
  if (!studying_.empty()) studying_ = hand_on({nullptr, std::move(studying_)});
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [this] { return jobs_.empty(); });
}

ByteFindings Spool::findings() {
  drain();
  return {hash_.finish(), facts_.build(), facts_.device()};
}

}  // namespace zu::tool::exporting
