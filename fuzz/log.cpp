// The log reader over any text: line recognition and message recovery.
// The input is read twice, as one block and line by line; both readings must
// find the same messages, and every line and time they report must be text
// of the input.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_support.h"
#include "reader.h"

namespace {

void check(bool ok) {
  if (!ok) abort();
}

class Recorder : public zu::logread::LogSink {
 public:
  explicit Recorder(std::string_view input) : input_(input) {}

  void message(const zu::logread::LogMessage &message) override {
    check(input_.find(message.line) != std::string_view::npos);
    check(input_.find(message.time) != std::string_view::npos);
    check(!message.cut || message.record == nullptr);
    found_.push_back(std::to_string(message.line_number) + " " + std::string(message.line));
  }
  void notice(const zu::logread::LogNotice &notice) override {
    check(input_.find(notice.text) != std::string_view::npos);
    found_.push_back(std::to_string(notice.line_number) + " notice " + std::string(notice.text));
  }
  const std::vector<std::string> &found() const { return found_; }

 private:
  std::string_view input_;
  std::vector<std::string> found_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  zu::fuzz::quiet_log();
  zu_log_disable();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  Recorder whole(input);
  zu::logread::LogReader block_reader(whole, "input");
  block_reader.read(input);

  Recorder by_line(input);
  zu::logread::LogReader line_reader(by_line, "input");
  for (size_t start = 0; start < size;) {
    size_t end = input.find('\n', start);
    if (end == std::string_view::npos) end = size;
    line_reader.read_line(input.substr(start, end - start));
    start = end + 1;
  }
  check(whole.found() == by_line.found());
  check(block_reader.lines_read() == line_reader.lines_read());
  return 0;
}
