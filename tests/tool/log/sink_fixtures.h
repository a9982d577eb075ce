// What the tests of zu log's sinks feed them and read back: messages made
// by hand from protocol lines, a stream into memory, and page files in
// memory.
#pragma once

#include <stdio.h>
#include <stdlib.h>

#include <cerrno>
#include <deque>
#include <map>
#include <optional>
#include <set>
#include <string>

#include "page_files.h"
#include "decoding.h"
#include "reader.h"
#include "sink.h"

namespace zu::test {

// Messages of one capture file, their texts kept as long as the object.
class Messages {
 public:
  // A message carrying line (decoded as the reader decodes it) at
  // line_number, time and pid, on channel in direction.
  logread::LogMessage make(std::string_view line, size_t line_number = 1, std::string_view time = "",
                           std::optional<double> seconds = std::nullopt, int64_t pid = 100,
                           std::optional<std::string_view> channel = "modem",
                           logread::Direction direction = logread::Direction::kOut, bool masked = false) {
    logread::LogMessage message;
    message.file = kFile;
    message.line_number = line_number;
    message.time = keep(time);
    message.seconds = seconds;
    message.pid = pid;
    message.tid = pid;
    if (channel) message.channel = keep(*channel);
    message.direction = direction;
    message.line = keep(line);
    message.masked = masked;
    logread::decode_message(message, scratch_);
    return message;
  }

  static constexpr std::string_view kFile = "capture.txt";

 private:
  std::string_view keep(std::string_view text) { return texts_.emplace_back(text); }

  std::deque<std::string> texts_;
  std::string scratch_;
};

// A stream whose bytes the test reads back.
class MemoryStream {
 public:
  MemoryStream() : file_(open_memstream(&data_, &size_)) {}
  ~MemoryStream() {
    if (file_ != nullptr) fclose(file_);
    free(data_);
  }
  MemoryStream(const MemoryStream &) = delete;
  MemoryStream &operator=(const MemoryStream &) = delete;

  FILE *file() { return file_; }
  // What has reached the memory: what the stream's writer flushed.
  std::string flushed() const { return data_ != nullptr ? std::string(data_, size_) : ""; }
  std::string text() {
    fflush(file_);
    return flushed();
  }

 private:
  char *data_ = nullptr;
  size_t size_ = 0;
  FILE *file_;
};

// Page files in memory, named as the command names them after path; the
// pages in refused cannot be opened.
class MemoryPages : public tool::PageFiles {
 public:
  explicit MemoryPages(std::string path, std::set<size_t> refused = {})
      : path_(std::move(path)), refused_(std::move(refused)) {}
  std::string path(size_t page) const override { return tool::page_path(path_, page); }
  FILE *open(size_t page, const char *mode) override {
    if (refused_.count(page) != 0) {
      errno = EACCES;
      return nullptr;
    }
    std::string &text = pages_[page];
    if (mode[0] == 'w') text.clear();
    return fopencookie(&text, "a", cookie_io_functions_t{nullptr, append, nullptr, nullptr});
  }

  // The pages written, by number from 0.
  const std::map<size_t, std::string> &pages() const { return pages_; }

 private:
  static ssize_t append(void *text, const char *data, size_t size) {
    static_cast<std::string *>(text)->append(data, size);
    return static_cast<ssize_t>(size);
  }

  std::string path_;
  std::set<size_t> refused_;
  std::map<size_t, std::string> pages_;
};

// How often piece is in text.
inline size_t count_of(const std::string &text, const std::string &piece) {
  size_t count = 0;
  for (size_t at = text.find(piece); at != std::string::npos; at = text.find(piece, at + 1)) ++count;
  return count;
}

}  // namespace zu::test
