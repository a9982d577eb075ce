#include "standard_output.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "command.h"

namespace zu::tool {
namespace {

// Ends the process after a write failed with error. What is still buffered
// cannot be written either, so nothing is flushed.
[[noreturn]] void output_failed(int error) {
  if (error == EPIPE) std::_Exit(kExitOk);
  std::fprintf(stderr, "zu: cannot write to standard output: %s\n", std::strerror(error));
  std::_Exit(kExitOutput);
}

// All of data to descriptor 1, or the end of the process with the errno of
// the write that failed, before anything can change it.
void write_fully(const char *data, size_t size) {
  for (size_t done = 0; done < size;) {
    ssize_t written = write(STDOUT_FILENO, data + done, size - done);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) output_failed(written < 0 ? errno : EIO);
    done += static_cast<size_t>(written);
  }
}

// The thread that writes behind the stream (write_behind), and what waits
// for it: a few of the stream's buffers, copied.
class WriteBehind {
 public:
  // Starts the thread, with a small stack; where none can be made (no
  // memory to spare), the stream goes on writing as it did.
  void start() {
    pthread_attr_t attributes;
    if (pthread_attr_init(&attributes) != 0) return;
    pthread_attr_setstacksize(&attributes, kStackBytes);
    started_ = pthread_create(&thread_, &attributes, [](void *self) -> void * {
      static_cast<WriteBehind *>(self)->run();
      return nullptr;
    }, this) == 0;
    pthread_attr_destroy(&attributes);
  }
  bool started() const { return started_; }
  // Gathers data, handed on a megabyte at a time: each hand-on may wake
  // the thread, which costs the caller more than the copy.
  void write(const char *data, size_t size) {
    filling_.append(data, size);
    if (filling_.size() >= kPiece) hand_on();
  }
  // Hands on what was gathered and waits until all is written.
  void finish() {
    if (!filling_.empty()) hand_on();
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.empty() && !writing_; });
  }
  // Writes what was gathered and ends the thread; the stream writes at
  // once from then on.
  void stop() {
    finish();
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
    pthread_join(thread_, nullptr);
    started_ = false;
  }

 private:
  static constexpr size_t kPiece = 1 << 20;
  static constexpr size_t kMostWaiting = 4;
  void hand_on() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return waiting_.size() < kMostWaiting; });
    waiting_.push_back(std::move(filling_));
    filling_ = std::string();
    if (!spare_.empty()) {
      filling_ = std::move(spare_.back());
      spare_.pop_back();
    }
    changed_.notify_all();
  }
  static constexpr size_t kStackBytes = 64 << 10;
  void run() {
    std::unique_lock lock(mutex_);
    for (;;) {
      changed_.wait(lock, [this] { return !waiting_.empty() || stopping_; });
      if (waiting_.empty()) return;
      std::string bytes = std::move(waiting_.front());
      waiting_.pop_front();
      writing_ = true;
      lock.unlock();
      write_fully(bytes.data(), bytes.size());
      lock.lock();
      writing_ = false;
      bytes.clear();
      spare_.push_back(std::move(bytes));
      changed_.notify_all();
    }
  }

  bool started_ = false;
  std::string filling_;  // the caller's
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> waiting_;
  std::vector<std::string> spare_;
  bool writing_ = false;
  bool stopping_ = false;
  pthread_t thread_{};
};

// Never destroyed: a thread may wait on it until the process ends.
WriteBehind &behind = *new WriteBehind;

// The write function of the stream: all of data written, or handed to the
// thread that writes behind it.
ssize_t write_all(void *, const char *data, size_t size) {
  if (behind.started()) {
    behind.write(data, size);
  } else {
    write_fully(data, size);
  }
  return static_cast<ssize_t>(size);
}

// In static storage, so that no write ever waits on an allocation.
char out_buffer[1 << 16];

}  // namespace

void open_out() {
  FILE *out = fopencookie(nullptr, "w", cookie_io_functions_t{nullptr, write_all, nullptr, nullptr});
  if (out == nullptr) {
    std::fprintf(stderr, "zu: cannot set up standard output: %s\n", std::strerror(errno));
    std::_Exit(kExitOutput);
  }
  // As the C library buffers a terminal: a line at a time.
  std::setvbuf(out, out_buffer, isatty(STDOUT_FILENO) ? _IOLBF : _IOFBF, sizeof out_buffer);
  stdout = out;
}

void write_out(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void write_line(std::string_view line) {
  write_out(line);
  std::putchar('\n');
}

void print_out(const char *format, ...) {
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
}

void write_behind() {
  if (behind.started() || isatty(STDOUT_FILENO)) return;
  std::fflush(stdout);
  behind.start();
}

void flush_out() {
  std::fflush(stdout);
  if (behind.started()) behind.finish();
}

void end_out() {
  std::fflush(stdout);
  if (behind.started()) behind.stop();
}

}  // namespace zu::tool
