// A thread of one capture's export that does what needs none of the
// reader's state, in the order it is handed on: hashing and searching the
// capture's bytes (its ID and facts) and writing the tables' rows. Hashing
// costs about as much as reading the capture and the writes as much again,
// so the reader's thread only reads and formats; where the capture is read
// ahead on a thread of its own, that thread hashes (study_here) and the
// spool only writes. Without a thread of its own (none to spare), a spool
// does each thing at once on the caller's.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <thread>
#include <vector>

#include "byte_buffer.h"
#include "capture_facts.h"
#include "content_hash.h"

namespace zu::tool::exporting {

struct ByteFindings {
  std::string sha256;  // lower-case hex
  std::optional<std::string> build, device;
};

class Spool {
 public:
  // With a thread of its own when threaded.
  explicit Spool(bool threaded);
  // Finishes what was handed on.
  ~Spool();
  Spool(const Spool &) = delete;
  Spool &operator=(const Spool &) = delete;

  // The capture's next bytes, copied if the thread takes them: the
  // caller's buffer is free on return.
  void study(std::string_view bytes);
  // The capture's next bytes, studied on the calling thread (one that reads
  // ahead); the bytes go by only one of study and study_here.
  void study_here(std::string_view bytes);
  // Rows to be written to stream, copied if the thread takes them; the
  // stream stays the caller's and is touched by no one else until drain().
  void write(std::FILE *stream, std::string_view rows);
  // Waits until everything handed on is done.
  void drain();
  // What every byte studied says; the study is spent then.
  ByteFindings findings();

  // Bytes handed on at a time for the study, and what may wait at most:
  // enough to keep the thread busy, little against a thread's memory.
  static constexpr size_t kPiece = 256 << 10;
  static constexpr size_t kMostWaiting = 2 << 20;

 private:
  struct Job {
    std::FILE *stream;  // null: bytes to study
    ByteBuffer bytes;
  };
  // Moves bytes into a job, leaving a spare buffer in it.
  void hand_on(std::FILE *stream, ByteBuffer &bytes);
  // A copy of bytes handed on: the caller's memory is never the thread's,
  // so it stays in the caller's cache, and the copy is one long move.
  void hand_on_copy(std::FILE *stream, std::string_view bytes);
  void run();

  ByteBuffer studying_;  // the caller's side: bytes not yet handed on
  ByteBuffer copying_;   // the caller's side: the spare that rows are copied into
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> jobs_;
  size_t waiting_ = 0;  // bytes in jobs_ and in the job being done
  std::vector<ByteBuffer> spare_;
  bool ended_ = false;
  ContentHash hash_;
  CaptureFacts facts_;
  std::thread thread_;
};

}  // namespace zu::tool::exporting
