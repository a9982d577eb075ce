#include "capture_export.h"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>

#include "capture_reading.h"
#include "content_hash.h"
#include "export_sink.h"
#include "id_stamp.h"
#include "spool.h"
#include "timestamp.h"

namespace zu::tool::exporting {
namespace {

std::string_view encoding_of(std::string_view start) {
  if (start.starts_with("\xEF\xBB\xBF")) return "utf-8-bom";
  if (start.starts_with("\xFF\xFE")) return "utf-16le";
  if (start.starts_with("\xFE\xFF")) return "utf-16be";
  return "utf-8";
}

bool fail(const std::string &what) {
  std::fprintf(stderr, "zu log: %s: %s\n", what.c_str(), std::strerror(errno));
  return false;
}

std::filesystem::path table_path(const std::filesystem::path &folder, const Table &table) {
  return folder / (std::string(table.name) + ".jsonl");
}

// Closes every stream it opened.
struct TableFiles {
  TableStreams streams{};
  ~TableFiles() {
    for (std::FILE *stream : streams) {
      if (stream != nullptr) std::fclose(stream);
    }
  }
  bool open(const std::filesystem::path &folder) {
    for (size_t i = 0; i < kTableCount; ++i) {
      streams[i] = std::fopen(table_path(folder, kTables[i]).c_str(), "we");
      if (streams[i] == nullptr) return false;
      // The sink writes its rows in large pieces: a buffer would only copy them.
      std::setvbuf(streams[i], nullptr, _IONBF, 0);
    }
    return true;
  }
  bool close() {
    bool closed = true;
    for (std::FILE *&stream : streams) {
      closed = std::fclose(stream) == 0 && closed;
      stream = nullptr;
    }
    return closed;
  }
};

// A folder name no other thread or process writing into dir takes.
std::filesystem::path partial_folder(const std::string &dir) {
  static std::atomic<unsigned> counter{0};
  return std::filesystem::path(dir) / (".partial-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

// What a capture that could not be written goes to.
class Discarding : public logread::LogSink {
 public:
  void message(const logread::LogMessage &) override {}
};

// One capture's folder, written as the capture is read.
class CaptureFolder : public CaptureTarget {
 public:
  CaptureFolder(const std::string &dir, const CaptureFilters *filters, ThreadBudget &budget)
      : dir_(dir), partial_(partial_folder(dir)), filters_(filters), budget_(budget), spool_(lent_ >= 1) {}
  ~CaptureFolder() override {
    budget_.give(lent_);
    if (sink_ && !renamed_) {
      std::error_code error;
      std::filesystem::remove_all(partial_, error);
    }
  }

  logread::LogSink &sink() override {
    if (filter_) return *filter_;
    if (sink_) return *sink_;
    return discarding_;
  }

  // The first file opens the folder; the capture's entry is a zip's entry,
  // or the files of a capture of several, in the order read, one a line.
  void file(const std::string &path, std::string_view entry) override {
    if (files_++ > 0) {
      capture_.entry = (files_ == 2 ? capture_.path + "\n" : *capture_.entry + "\n") + path;
      return;
    }
    capture_.path = path;
    if (!entry.empty()) capture_.entry = std::string(entry);
    capture_.modified_micros = modified_micros_of(path);
    capture_.id = kIdStandIn;
    std::error_code error;
    if (!std::filesystem::create_directory(partial_, error) || !tables_.open(partial_)) {
      failed_ = fail(partial_.string());
      std::filesystem::remove_all(partial_, error);
      return;
    }
    sink_.emplace(tables_.streams, capture_, spool_);
    if (filters_ != nullptr) filter_ = filters_->make(*sink_);
  }

  // With two threads lent, one reads ahead and hashes as it reads, the
  // other writes; with one, that one hashes and writes.
  bool reads_ahead() override { return lent_ >= 2; }

  void bytes(std::string_view block) override {
    if (capture_.size == 0 && !block.empty()) capture_.encoding = encoding_of(block);
    capture_.size += static_cast<int64_t>(block.size());
    if (reads_ahead()) {
      spool_.study_here(block);
    } else {
      spool_.study(block);
    }
  }

  bool end(const CaptureRead &read) override {
    if (!sink_) return !failed_;
    // A member in which nothing was found is no capture of the device's.
    if (read.members && !read.found) return tables_.close();
    CaptureFile &capture = sink_->capture();
    ByteFindings findings = spool_.findings();
    capture.sha256 = std::move(findings.sha256);
    capture.id = capture_id(capture.sha256);
    capture.size = capture_.size;
    capture.encoding = capture_.size > 0 ? capture_.encoding : "utf-8";
    capture.entry = capture_.entry;
    capture.device = std::move(findings.device);
    capture.build = std::move(findings.build);
    sink_->lines_read(read.lines);
    const std::filesystem::path folder = std::filesystem::path(dir_) / ("capture=" + capture.id);
    bool written = (filter_ ? filter_->end() : sink_->end()) && tables_.close();
    std::vector<std::string> paths;
    for (const Table &table : kTables) paths.push_back(table_path(partial_, table).string());
    // The spool's thread is done: stamping may have it and a few more.
    const unsigned more = written ? budget_.take(kStampThreads - 1 - lent_) : 0;
    written = written && stamp_id(paths, capture.id, 1 + lent_ + more);
    budget_.give(more);
    if (!written) return fail(folder.string());
    std::error_code error;
    std::filesystem::rename(partial_, folder, error);
    renamed_ = !error;
    // The same bytes exported before, by this run or another: keep that.
    if (error && !std::filesystem::is_directory(folder)) return fail(folder.string());
    return true;
  }

 private:
  const std::string &dir_;
  const std::filesystem::path partial_;
  const CaptureFilters *filters_;
  ThreadBudget &budget_;
  const unsigned lent_ = budget_.take(2);  // threads for the spool and for reading ahead, if spare
  CaptureFile capture_;  // what is known before the end
  size_t files_ = 0;
  TableFiles tables_;
  Spool spool_;  // after the files it writes: it is done before they close
  std::optional<ExportSink> sink_;
  std::unique_ptr<logread::LogSink> filter_;
  Discarding discarding_;
  bool failed_ = false;
  bool renamed_ = false;
};

class CaptureFolders : public CaptureTargets {
 public:
  CaptureFolders(const std::string &dir, const CaptureFilters *filters, ThreadBudget &budget)
      : dir_(dir), filters_(filters), budget_(budget) {}
  std::unique_ptr<CaptureTarget> begin() override {
    return std::make_unique<CaptureFolder>(dir_, filters_, budget_);
  }

 private:
  const std::string &dir_;
  const CaptureFilters *filters_;
  ThreadBudget &budget_;
};

}  // namespace

bool export_capture(const std::string &dir, const Capture &capture, const CaptureFilters *filters,
                    ThreadBudget &budget) {
  CaptureFolders folders(dir, filters, budget);
  return read_capture(capture, folders, stderr);
}

}  // namespace zu::tool::exporting
