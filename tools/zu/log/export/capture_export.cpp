#include "capture_export.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

#include "capture_facts.h"
#include "content_hash.h"
#include "export_sink.h"
#include "read_input.h"
#include "timestamp.h"

namespace zu::tool::exporting {
namespace {

constexpr size_t kChunk = 1 << 20;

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

// The hash, the device and the encoding of the bytes of fd, read to the end.
bool survey(int fd, CaptureFile &capture) {
  ContentHash hash;
  CaptureFacts facts;
  std::unique_ptr<char[]> buffer(new char[kChunk]);
  bool first = true;
  for (;;) {
    ssize_t got = read(fd, buffer.get(), kChunk);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) break;
    std::string_view bytes(buffer.get(), static_cast<size_t>(got));
    if (first) capture.encoding = encoding_of(bytes);
    first = false;
    hash.add(bytes);
    facts.add(bytes);
  }
  if (first) capture.encoding = "utf-8";
  capture.sha256 = hash.finish();
  capture.id = capture_id(capture.sha256);
  capture.device = facts.device();
  capture.build = facts.build();
  return true;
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
      streams[i] = std::fopen((folder / (std::string(kTables[i].name) + ".jsonl")).c_str(), "we");
      if (streams[i] == nullptr) return false;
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
std::filesystem::path partial_folder(const std::string &dir, const std::string &id) {
  static std::atomic<unsigned> counter{0};
  return std::filesystem::path(dir) /
         (".partial-" + id + "-" + std::to_string(getpid()) + "-" + std::to_string(counter++));
}

}  // namespace

bool export_capture(const std::string &dir, const std::string &path, const CaptureFilters *filters) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return fail(path);
  struct FdCloser {
    int fd;
    ~FdCloser() { close(fd); }
  } closer{fd};
  struct stat status {};
  if (fstat(fd, &status) != 0) return fail(path);
  CaptureFile capture;
  capture.path = path;
  capture.size = status.st_size;
  capture.modified_micros = modified_micros_of(path);
  if (!survey(fd, capture) || lseek(fd, 0, SEEK_SET) != 0) return fail(path);

  const std::filesystem::path partial = partial_folder(dir, capture.id);
  const std::filesystem::path folder = std::filesystem::path(dir) / ("capture=" + capture.id);
  std::error_code error;
  TableFiles files;
  if (!std::filesystem::create_directory(partial, error) || !files.open(partial)) {
    std::filesystem::remove_all(partial, error);
    return fail(partial.string());
  }
  ExportSink sink(files.streams, capture);
  std::unique_ptr<logread::LogSink> filter = filters != nullptr ? filters->make(sink) : nullptr;
  size_t lines = 0;
  const bool read = read_input(fd, path, filter ? *filter : static_cast<logread::LogSink &>(sink), &lines);
  sink.lines_read(lines);
  const bool written = (filter ? filter->end() : sink.end()) && files.close();
  if (!written) {
    std::filesystem::remove_all(partial, error);
    return fail(folder.string());
  }
  std::filesystem::rename(partial, folder, error);
  if (error) {
    // The same bytes exported before, by this run or another: keep that.
    const bool there = std::filesystem::is_directory(folder);
    std::filesystem::remove_all(partial, error);
    if (!there) return fail(folder.string());
  }
  return read;
}

}  // namespace zu::tool::exporting
