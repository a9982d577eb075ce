#include "capture_reading.h"

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "blocks.h"
#include "containers.h"
#include "read_ahead.h"
#include "held_start.h"
#include "reader.h"
#include "stream.h"
#include "text_shape.h"

namespace zu::tool {
namespace {

// The bytes a member is judged text or not by.
constexpr size_t kFirstBytes = 4096;
constexpr std::string_view kMainEntry = "main_entry.txt";

// A file, a pipe or a terminal. Where the input pauses (a followed log),
// the stream is told, so that what waits for later lines comes out.
class FileBlocks : public Blocks {
 public:
  explicit FileBlocks(int fd) : fd_(fd), memory_(page_memory(kBlockBytes)) {}
  void on_pause(std::function<void()> paused) override { paused_ = std::move(paused); }
  bool next(std::string_view &block) override { return next_into(block, memory_.bytes.get(), memory_.size); }
  bool next_into(std::string_view &block, char *memory, size_t size) override {
    // How long the input may pause before the stream is told.
    constexpr int kPauseMs = 50;
    for (;;) {
      pollfd ready{fd_, POLLIN, 0};
      if (paused_ && poll(&ready, 1, kPauseMs) == 0) paused_();
      ssize_t n = read(fd_, memory, size);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) errno_ = errno;
      if (n <= 0) return false;
      block = std::string_view(memory, static_cast<size_t>(n));
      return true;
    }
  }
  std::string error() const override { return errno_ != 0 ? std::strerror(errno_) : ""; }

 private:
  static constexpr size_t kBlockBytes = 1 << 20;

  int fd_;
  PageMemory memory_;
  int errno_ = 0;
  std::function<void()> paused_;
};

class MemberBlocks : public Blocks {
 public:
  explicit MemberBlocks(Archive &archive) : archive_(archive) {}
  bool next(std::string_view &block) override { return archive_.next_block(block); }
  std::string error() const override { return archive_.error(); }

 private:
  Archive &archive_;
};

// What was read of one argument, for the line said when nothing was found.
struct Tally {
  size_t files = 0;  // read
  size_t passed_by = 0;  // members that are not text
  size_t lines = 0;
  size_t entries = 0;
  std::string first;  // the first file read, and what it was read as
  std::string_view first_layout;
  bool said = false;  // something was said of it already
};

// "1 line", "2 lines".
std::string counted(size_t count, const char *thing) {
  return std::to_string(count) + " " + thing + (count == 1 ? "" : "s");
}

class CaptureReading {
 public:
  CaptureReading(CaptureTargets &targets, std::vector<Tally> &tallies, std::FILE *err)
      : targets_(targets), tallies_(tallies), err_(err) {}

  // Reads the next file of the capture, named name (which outlives the
  // capture; for a zip's entry, ARCHIVE:ENTRY), from blocks: source's file,
  // or its entry; a member only when it is text. False when it could not
  // be read wholly.
  bool file(const std::string &name, const Source &source, std::string_view entry, Blocks &blocks, bool member) {
    const size_t input = source.input;
    Tally &tally = tallies_[input];
    std::string first;
    std::string_view block;
    bool more = true;
    while (member && first.size() < kFirstBytes && (more = blocks.next(block))) first.append(block);
    if (member && !blocks.error().empty()) return failed(name, blocks.error(), input);
    if (member && !logread::looks_like_text(first)) {
      ++tally.passed_by;
      return true;
    }
    if (!target_) target_ = targets_.begin();
    target_->file(source.path, entry);  // before its sink is asked for
    if (!reader_) {
      held_.emplace(target_->sink());
      held_->hold_starts(member);
      reader_.emplace(*held_, name);
      first_name_ = &name;
    } else {
      held_->hold_starts(member);
      reader_->next_file(name);
    }
    all_members_ = all_members_ && member;
    inputs_.push_back(input);
    size_t entries = reader_->counts().entries;
    logread::LogStream stream(*reader_);
    target_->bytes(first);
    // A target that asks for it takes the rest on a thread that reads ahead.
    std::optional<ReadAhead> ahead;
    if (more && target_->reads_ahead()) ahead.emplace(blocks, *target_);
    Blocks &from = ahead ? static_cast<Blocks &>(*ahead) : blocks;
    from.on_pause([&stream] { stream.pause(); });
    stream.write(first);
    while (more && from.next(block)) {
      if (!ahead) target_->bytes(block);
      stream.write(block);
    }
    ahead.reset();
    stream.end(false);  // the capture's end (end()) ends the reader's input
    lines_ += reader_->lines_read();
    if (!blocks.error().empty()) {
      whole_ = false;
      return failed(name, blocks.error(), input);
    }
    size_t found = reader_->counts().entries - entries;
    if (tally.files++ == 0) {
      tally.first = name;
      // Said only of an input without entries: an input whose first file
      // holds some is spared the look at its layout.
      if (found == 0) tally.first_layout = logread::layout_of(stream.head());
    }
    tally.lines += reader_->lines_read();
    tally.entries += found;
    return true;
  }

  // After the capture's last file: false when it could not be read wholly.
  bool end() {
    if (!reader_) return true;
    reader_->finish();
    const logread::ReadCounts &counts = reader_->counts();
    bool whole = whole_ && counts.undecoded == 0 && counts.unreadable == 0;
    if (counts.library_lines > 0 && counts.entries == 0) {
      std::fprintf(err_,
                   "zu log: %s: %zu lines carry the library's tag or sub-tags, but none is in a layout zu log "
                   "reads\n",
                   first_name_->c_str(), counts.library_lines);
      for (size_t input : inputs_) tallies_[input].said = true;
      whole = false;
    }
    return target_->end({whole, counts.entries > 0, all_members_, lines_}) && whole;
  }

  bool failed(const std::string &name, const std::string &why, size_t input) {
    std::fprintf(err_, "zu log: %s: %s\n", name.c_str(), why.c_str());
    tallies_[input].said = true;
    return false;
  }

 private:
  CaptureTargets &targets_;
  std::vector<Tally> &tallies_;
  std::FILE *err_;
  // Made when the first file is read, in this order.
  std::unique_ptr<CaptureTarget> target_;
  std::optional<HeldStart> held_;
  std::optional<logread::LogReader> reader_;
  const std::string *first_name_ = nullptr;
  std::vector<size_t> inputs_;  // of the files read
  bool all_members_ = true;
  bool whole_ = true;  // every file read to its end
  size_t lines_ = 0;
};

// Every capture into one sink.
class OneSink : public CaptureTargets {
 public:
  explicit OneSink(logread::LogSink &sink) : sink_(sink) {}
  std::unique_ptr<CaptureTarget> begin() override { return std::make_unique<Target>(sink_); }

 private:
  class Target : public CaptureTarget {
   public:
    explicit Target(logread::LogSink &sink) : sink_(sink) {}
    logread::LogSink &sink() override { return sink_; }

   private:
    logread::LogSink &sink_;
  };
  logread::LogSink &sink_;
};

class Reading {
 public:
  Reading(CaptureTargets &targets, size_t inputs, std::FILE *err) : targets_(targets), tallies_(inputs), err_(err) {}

  bool capture(const Capture &capture) {
    // The names outlive the capture's reader, which keeps views of them.
    std::vector<std::string> names;
    names.reserve(capture.size());
    CaptureReading reading(targets_, tallies_, err_);
    bool read = true;
    for (const Source &source : capture) {
      names.push_back(source.path);
      read = file(reading, source, names.back()) && read;
    }
    return reading.end() && read;
  }

  // One line for each input in which no entry of the library was found.
  bool say_what_was_read(const std::vector<std::string> &inputs) {
    bool found_all = true;
    for (size_t i = 0; i < tallies_.size(); ++i) {
      const Tally &tally = tallies_[i];
      if (tally.entries > 0) continue;
      found_all = false;
      if (tally.said) continue;
      const std::string &argument = inputs[i];
      std::string what = tally.first_layout == "not text" ? "not text" : "read as " + std::string(tally.first_layout);
      if (tally.files == 0) {
        std::fprintf(err_, "zu log: %s: no text to read: %s in it, none of them text\n", argument.c_str(),
                     counted(tally.passed_by, "file").c_str());
      } else if (tally.files == 1 && tally.passed_by == 0) {
        std::fprintf(err_, "zu log: %s: no entry of the library in %s, %s\n", tally.first.c_str(),
                     counted(tally.lines, "line").c_str(), what.c_str());
      } else {
        std::fprintf(err_, "zu log: %s: no entry of the library in %s of %s (%zu more not text); %s: %s\n",
                     argument.c_str(), counted(tally.lines, "line").c_str(), counted(tally.files, "file").c_str(),
                     tally.passed_by, tally.first.c_str(), what.c_str());
      }
    }
    return found_all;
  }

 private:
  bool file(CaptureReading &reading, const Source &source, const std::string &name) {
    switch (source.kind) {
      case SourceKind::kStandardInput: {
        FileBlocks blocks(STDIN_FILENO);
        return reading.file(name, source, "", blocks, false);
      }
      case SourceKind::kText: {
        int fd = open(source.path.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return reading.failed(name, std::strerror(errno), source.input);
        FileBlocks blocks(fd);
        bool read = reading.file(name, source, "", blocks, source.member);
        close(fd);
        return read;
      }
      case SourceKind::kGzip: {
        Archive archive(ContainerKind::kGzip, source.path);
        if (!archive.next_member())
          return reading.failed(name, archive.error().empty() ? "a gzip of no bytes" : archive.error(), source.input);
        MemberBlocks blocks(archive);
        return reading.file(name, source, "", blocks, source.member);
      }
      case SourceKind::kZip: return zip(source);
    }
    return false;
  }

  // A zip's entries, each a capture of its own: the report that
  // main_entry.txt names first, then every other entry that is text.
  bool zip(const Source &source) {
    std::string report;
    if (!main_entry(source, report)) return false;
    bool read = report.empty() || entries(source, report, true);
    return entries(source, report, false) && read;
  }

  // The report that the zip's main_entry.txt names; empty without one.
  bool main_entry(const Source &source, std::string &report) {
    Archive archive(ContainerKind::kZip, source.path);
    while (archive.next_member()) {
      if (archive.member_name() != kMainEntry) continue;
      std::string_view block;
      while (report.size() < kFirstBytes && archive.next_block(block)) report.append(block);
      while (!report.empty() && std::strchr(" \t\r\n", report.back()) != nullptr) report.pop_back();
      break;
    }
    return archive_read(source, archive);
  }

  // The report alone (only_report), or every other entry but main_entry.txt.
  bool entries(const Source &source, const std::string &report, bool only_report) {
    Archive archive(ContainerKind::kZip, source.path);
    bool read = true;
    while (archive.next_member()) {
      const std::string &member = archive.member_name();
      if ((member == report) != only_report || member == kMainEntry) continue;
      std::string name = source.path + ":" + member;
      CaptureReading reading(targets_, tallies_, err_);
      MemberBlocks blocks(archive);
      read = reading.file(name, source, member, blocks, !only_report) && read;
      read = reading.end() && read;
      if (only_report) break;
    }
    return archive_read(source, archive) && read;
  }

  bool archive_read(const Source &source, const Archive &archive) {
    if (archive.error().empty()) return true;
    std::fprintf(err_, "zu log: %s: %s\n", source.path.c_str(), archive.error().c_str());
    tallies_[source.input].said = true;
    return false;
  }

  CaptureTargets &targets_;
  std::vector<Tally> tallies_;
  std::FILE *err_;
};

}  // namespace

bool read_captures(const Plan &plan, logread::LogSink &sink, std::FILE *err) {
  OneSink targets(sink);
  Reading reading(targets, plan.inputs.size(), err);
  bool read = true;
  for (const Capture &capture : plan.captures) read = reading.capture(capture) && read;
  return reading.say_what_was_read(plan.inputs) && read;
}

bool read_capture(const Capture &capture, CaptureTargets &targets, std::FILE *err) {
  size_t inputs = 0;
  for (const Source &source : capture) inputs = std::max(inputs, source.input + 1);
  Reading reading(targets, inputs, err);
  return reading.capture(capture);
}

}  // namespace zu::tool
