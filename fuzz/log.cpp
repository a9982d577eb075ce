// The log reader over any bytes: every layout, UTF-8 and UTF-16 input, one
// file or several. The first byte chooses how the rest is read:
//   bit 0   the rest as UTF-16LE behind its byte-order mark, else as it is
//   bit 1   the rest as two files, cut where the second byte says
//   bits 2+ the size of the chunks the stream is fed with (0: all at once)
// Each input is read whole and in chunks; both readings must find the same,
// every record must name its own file, and in UTF-8 every line and time
// must be text of the input.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "stream.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

class Recorder : public zu::logread::LogSink {
 public:
  Recorder(std::string_view input, bool utf8) : input_(input), utf8_(utf8) {}

  void message(const zu::logread::LogMessage &message) override {
    check(message.file == file);
    if (utf8_) {
      check(input_.find(message.line) != std::string_view::npos);
      check(input_.find(message.time) != std::string_view::npos);
    }
    check(!message.cut || message.record == nullptr);
    check(!message.ambiguous || !message.channel);
    found_.push_back(std::to_string(message.line_number) + " " + std::to_string(message.segment) + " " +
                     std::string(message.channel.value_or("-")) + " " + std::string(message.line));
  }
  void notice(const zu::logread::LogNotice &notice) override {
    check(notice.file == file);
    found_.push_back(std::to_string(notice.line_number) + " notice " + std::string(notice.text));
  }
  void segment(const zu::logread::LogSegment &segment) override {
    check(segment.file == file);
    found_.push_back(std::to_string(segment.line_number) + " segment " + std::to_string(segment.number));
  }
  void unreadable(const zu::logread::LogUnreadable &unreadable) override {
    found_.push_back(std::to_string(unreadable.line_number) + " unreadable");
  }
  const std::vector<std::string> &found() const { return found_; }

  std::string_view file;

 private:
  std::string_view input_;
  bool utf8_;
  std::vector<std::string> found_;
};

// Reads each file of files through its own reader into one recorder.
std::vector<std::string> read_files(const std::vector<std::string_view> &files, bool utf8, size_t chunk,
                                    std::string_view input) {
  Recorder recorder(input, utf8);
  const std::string_view names[] = {"first", "second"};
  for (size_t i = 0; i < files.size(); ++i) {
    recorder.file = names[i];
    zu::logread::LogReader reader(recorder, names[i]);
    zu::logread::LogStream stream(reader);
    std::string_view rest = files[i];
    size_t step = chunk == 0 ? rest.size() + 1 : chunk;
    for (; !rest.empty(); rest.remove_prefix(std::min(step, rest.size()))) stream.write(rest.substr(0, step));
    stream.end();
    check(reader.counts().entries <= reader.counts().library_lines);
  }
  return recorder.found();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zu::fuzz::quiet_log();
  zu_log_disable();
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
  size_t chunk = how >> 2;
  check(read_files(files, !utf16, 0, text) == read_files(files, !utf16, chunk, text));
  return 0;
}
