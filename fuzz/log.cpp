// The log reader over any bytes: every layout, UTF-8 and UTF-16 input, one
// file or several. The first byte chooses how the rest is read:
//   bit 0   the rest as UTF-16LE behind its byte-order mark, else as it is
//   bit 1   the rest as two files, cut where the second byte says
//   bits 2-3 one more reading of each file from a container made of it in
//           memory with libarchive: 1 a gzip, 2 a zip (0 and 3: none)
//   bits 4+ the size of the chunks of one more reading (0: none)
// Each input is read whole, in chunks of 1 and 7 bytes and of the size
// above, and from a pipe through read_stream as the tool reads one, its
// writer giving a few bytes at a time: every reading must find the same
// records. Every record must name its own file, and in UTF-8 every time
// must be text of the input and every line made of its text (an entry over
// several lines is joined). The records of the whole reading also go
// through every output of zu log (log_outputs.h).
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include <archive.h>
#include <archive_entry.h>

#include "containers.h"
#include "fuzz_support.h"
#include "log_outputs.h"
#include "stream.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

std::string seconds_text(const std::optional<double> &seconds) {
  return seconds ? std::to_string(*seconds) : "-";
}

// Whether text is made of pieces of the input: an entry over several lines
// is joined with line ends (logcat, Studio) or without (pidcat's wrap).
bool made_of(std::string_view text, std::string_view input) {
  while (!text.empty()) {
    size_t piece = text.size();
    while (piece > 0 && input.find(text.substr(0, piece)) == std::string_view::npos) --piece;
    if (piece == 0) return false;
    text.remove_prefix(piece);
  }
  return true;
}

// Every record, written out in full, for the readings to be compared.
class Recorder : public zu::logread::LogSink {
 public:
  Recorder(std::string_view input, bool utf8) : input_(input), utf8_(utf8) {}

  bool made_of_input(std::string_view line) const {
    for (size_t end; !line.empty(); line.remove_prefix(end == std::string_view::npos ? line.size() : end + 1)) {
      end = line.find('\n');
      if (!made_of(line.substr(0, end), input_)) return false;
    }
    return true;
  }

  void message(const zu::logread::LogMessage &message) override {
    check(message.file == file);
    if (utf8_) {
      check(made_of_input(message.line));
      check(input_.find(message.time) != std::string_view::npos);
    }
    check(!message.cut || message.record == nullptr);
    check(!message.ambiguous || !message.channel);
    const char *direction = zu::logread::direction_name(message.direction);
    std::string row = place(message) + " " + std::to_string(message.pid) + " " + std::to_string(message.tid) +
                      " " + std::string(message.process) + " " + std::to_string(static_cast<int>(message.kind)) +
                      " " + std::string(message.channel.value_or("-")) + " " + (direction ? direction : "-") +
                      (message.ambiguous ? " ambiguous" : "") + (message.masked ? " masked" : "") +
                      (message.cut ? " cut" : "") + (message.record ? " decoded" : "") + " " +
                      std::string(message.line);
    for (const char *hidden : message.hidden) row += std::string(" -") + hidden;
    found_.push_back(row);
  }
  void notice(const zu::logread::LogNotice &notice) override {
    check(notice.file == file);
    found_.push_back(place(notice) + " notice " + std::string(1, notice.priority) + " " + std::string(notice.text));
  }
  void segment(const zu::logread::LogSegment &segment) override {
    check(segment.file == file);
    found_.push_back(std::to_string(segment.line_number) + " segment " + std::to_string(segment.number) + " " +
                     std::to_string(static_cast<int>(segment.why)));
  }
  void unreadable(const zu::logread::LogUnreadable &unreadable) override {
    check(unreadable.file == file);
    found_.push_back(std::to_string(unreadable.line_number) + " unreadable");
  }
  void process_name(const zu::logread::LogProcessName &name) override {
    check(name.file == file);
    found_.push_back(std::to_string(name.line_number) + " name " + std::to_string(name.segment) + " " +
                     std::to_string(name.pid) + " " + std::string(name.name));
  }
  const std::vector<std::string> &found() const { return found_; }

  std::string_view file;

 private:
  static std::string place(const zu::logread::LogPlace &place) {
    return std::to_string(place.line_number) + " " + std::to_string(place.segment) + " " + std::string(place.time) +
           " " + seconds_text(place.seconds);
  }

  std::string_view input_;
  bool utf8_;
  std::vector<std::string> found_;
};

// Hands the bytes of one file to a reader.
using Feed = std::function<void(std::string_view bytes, zu::logread::LogReader &reader)>;

Feed in_chunks(size_t chunk) {
  return [chunk](std::string_view rest, zu::logread::LogReader &reader) {
    zu::logread::LogStream stream(reader);
    for (; !rest.empty(); rest.remove_prefix(std::min(chunk, rest.size()))) stream.write(rest.substr(0, chunk));
    stream.end();
  };
}

// Through a pipe that a writer fills chunk bytes at a time while the
// reader reads it.
Feed from_pipe(size_t chunk) {
  return [chunk](std::string_view rest, zu::logread::LogReader &reader) {
    int fds[2];
    check(pipe(fds) == 0);
    std::thread writer([&] {
      for (size_t size; !rest.empty(); rest.remove_prefix(size)) {
        size = std::min(chunk, rest.size());
        check(write(fds[1], rest.data(), size) == static_cast<ssize_t>(size));
      }
      close(fds[1]);
    });
    check(zu::logread::read_stream(fds[0], reader));
    writer.join();
    close(fds[0]);
  };
}

// Through a container of the bytes, made with libarchive's writer and read
// block by block as zu log reads one.
Feed from_container(zu::tool::ContainerKind kind) {
  return [kind](std::string_view bytes, zu::logread::LogReader &reader) {
    std::string made(bytes.size() * 2 + 4096, '\0');
    size_t used = 0;
    struct archive *writer = archive_write_new();
    if (kind == zu::tool::ContainerKind::kGzip) {
      archive_write_add_filter_gzip(writer);
      archive_write_set_format_raw(writer);
    } else {
      archive_write_set_format_zip(writer);
    }
    check(archive_write_open_memory(writer, made.data(), made.size(), &used) == ARCHIVE_OK);
    struct archive_entry *entry = archive_entry_new();
    archive_entry_set_pathname(entry, "log.txt");
    archive_entry_set_filetype(entry, AE_IFREG);
    archive_entry_set_size(entry, static_cast<la_int64_t>(bytes.size()));
    check(archive_write_header(writer, entry) == ARCHIVE_OK);
    check(archive_write_data(writer, bytes.data(), bytes.size()) == static_cast<la_ssize_t>(bytes.size()));
    archive_entry_free(entry);
    check(archive_write_close(writer) == ARCHIVE_OK);
    archive_write_free(writer);
    made.resize(used);
    zu::tool::Archive archive(kind, std::string_view(made));
    zu::logread::LogStream stream(reader);
    if (archive.next_member()) {
      std::string_view block;
      while (archive.next_block(block)) stream.write(block);
    }
    // libarchive finds no format in a gzip of nothing (zu log says so and
    // reads nothing): an empty file reads as nothing either way.
    check(archive.error().empty() || bytes.empty());
    stream.end();
  };
}

// Reads each file of files through its own reader into one recorder, and
// into outputs when given.
std::vector<std::string> read_files(const std::vector<std::string_view> &files, bool utf8, const Feed &feed,
                                    std::string_view input, zu::logread::LogSink *outputs = nullptr) {
  Recorder recorder(input, utf8);
  zu::logread::SinkFan fan(outputs ? std::vector<zu::logread::LogSink *>{&recorder, outputs}
                                   : std::vector<zu::logread::LogSink *>{&recorder});
  const std::string_view names[] = {"first", "second"};
  for (size_t i = 0; i < files.size(); ++i) {
    recorder.file = names[i];
    zu::logread::LogReader reader(fan, names[i]);
    feed(files[i], reader);
    check(reader.counts().entries <= reader.counts().library_lines);
  }
  return recorder.found();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zu::fuzz::quiet_log();
  zu_log_disable();
  zu::fuzz::open_log_outputs();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  uint8_t how = data[0];
  std::string_view rest(reinterpret_cast<const char *>(data) + 2, size - 2);
  bool utf16 = how & 1;
  std::string text = utf16 ? "\xFF\xFE" + std::string(rest) : std::string(rest);
  std::vector<std::string_view> files{text};
  if (how & 2) {
    size_t cut = std::min<size_t>(data[1] * text.size() / 256, text.size());
    files = {std::string_view(text).substr(0, cut), std::string_view(text).substr(cut)};
  }
  zu::fuzz::LogOutputs outputs(files.size() > 1);
  const std::vector<std::string> whole =
      read_files(files, !utf16, in_chunks(text.size() + 1), text, &outputs.sink());
  outputs.sink().end();
  std::vector<Feed> feeds{in_chunks(1), in_chunks(7), from_pipe(3)};
  if (size_t container = (how >> 2) & 3; container == 1 || container == 2)
    feeds.push_back(from_container(container == 1 ? zu::tool::ContainerKind::kGzip : zu::tool::ContainerKind::kZip));
  if (size_t chunk = how >> 4) feeds.push_back(in_chunks(chunk));
  for (const Feed &feed : feeds) check(read_files(files, !utf16, feed, text) == whole);
  return 0;
}
