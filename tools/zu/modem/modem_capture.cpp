#include "modem_capture.h"

#include "modem_script.h"
#include "zu/log.h"

namespace zu::tool::modem {
namespace {

// The lines of bytes: the pieces between NUL, CR and LF, empty ones left out.
template <typename Report>
void for_each_line(std::string_view bytes, Report report) {
  while (!bytes.empty()) {
    size_t end = bytes.find_first_of(std::string_view("\0\r\n", 3));
    if (end != 0) report(bytes.substr(0, end));
    if (end == std::string_view::npos) break;
    bytes.remove_prefix(end + 1);
  }
}

bool printable(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7f) return false;
  }
  return true;
}

}  // namespace

char priority_letter(int priority) {
  constexpr char kLetters[] = "??VDIWEF";
  return priority >= 0 && priority < 8 ? kLetters[priority] : '?';
}

LogCapture::~LogCapture() {
  if (file_ != nullptr) std::fclose(file_);
}

bool LogCapture::open(const std::string &path) {
  file_ = std::fopen(path.c_str(), "w");
  return file_ != nullptr;
}

void LogCapture::entry(char priority, std::string_view tag, std::string_view message, const Origin &origin) {
  std::string time = stamp_text(origin.time);
  std::fprintf(file_, "%s %5d %5d %c %.*s: %.*s\n", time.c_str(), static_cast<int>(pid_), origin.tid, priority,
               static_cast<int>(tag.size()), tag.data(), static_cast<int>(message.size()), message.data());
}

void LogCapture::daemon_line(int priority, std::string_view tag, std::string_view message, const Origin &origin) {
  if (file_ == nullptr) return;
  // As logcat shows a message of several lines: an entry for each.
  do {
    size_t end = message.find('\n');
    entry(priority_letter(priority), tag, message.substr(0, end), origin);
    message = end == std::string_view::npos ? std::string_view{} : message.substr(end + 1);
  } while (!message.empty());
  std::fflush(file_);
}

void LogCapture::modem_read(std::string_view bytes, int fd, const Origin &origin) {
  if (file_ == nullptr) return;
  for_each_line(bytes, [&](std::string_view line) {
    std::string shown = printable(line) ? std::string(line) : escaped(line);
    // The count of a data line is its text and the NUL after it.
    entry('I', ZU_LOG_TAG, "[SKT] Rx from socket[modem]-fd:" + std::to_string(fd) + ", len:" +
                               std::to_string(shown.size() + 1), origin);
    entry('I', ZU_LOG_TAG, "[SKT] Data:[" + shown + "]", origin);
  });
  std::fflush(file_);
}

}  // namespace zu::tool::modem
