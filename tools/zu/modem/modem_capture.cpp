/*
 * Writes a session to a text file, one formatted row per line of text. The two public writers do
 * nothing until open has succeeded; then they split their input into lines and pass each to entry,
 * which does no null check of its own. Each flushes once at its end, so a whole message or read
 * reaches the file together.
 */
#include "modem_capture.h"

#include "modem_lines.h"
#include "zu/log.h"

namespace zu::tool::modem {

char priority_letter(int priority) {
  constexpr char kLetters[] = "??VDIWEF";
  // Priority 4 gives 'I'; 0 and 1 fall on the two leading question marks.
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
    // An empty message still gives one entry, and a final newline adds none: "a\n" is one entry,
    // "a\n\nb" three.
    size_t end = message.find('\n');
    entry(priority_letter(priority), tag, message.substr(0, end), origin);
    message = end == std::string_view::npos ? std::string_view{} : message.substr(end + 1);
  } while (!message.empty());
  std::fflush(file_);
}

void LogCapture::modem_read(std::string_view bytes, int fd, const Origin &origin) {
  if (file_ == nullptr) return;
  for_each_line(bytes, [&](std::string_view line) {
    std::string shown = shown_line(line);
    // The count of a data line is its text and the NUL after it.
    entry('I', ZU_LOG_TAG, "[SKT] Rx from socket[modem]-fd:" + std::to_string(fd) + ", len:" +
                               std::to_string(shown.size() + 1), origin);
    entry('I', ZU_LOG_TAG, "[SKT] Data:[" + shown + "]", origin);
  });
  std::fflush(file_);
}

}  // namespace zu::tool::modem
