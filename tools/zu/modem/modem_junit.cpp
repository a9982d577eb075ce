/*
 * Writes test results as a JUnit XML report with a single suite. The totals are counted first,
 * since they stand in the opening tags, and then each result becomes a testcase. Names, messages
 * and captured output go through xml_text, so that no markup or stray byte in them breaks the
 * document.
 */
#include "modem_junit.h"

#include <cerrno>
#include <cstdio>

#include "command.h"
#include "utf8.h"

namespace zu::tool::modem {
namespace {

// text as XML character data or an attribute value: markup escaped, and
// what XML 1.0 cannot hold (control characters, bytes that are not UTF-8)
// replaced by U+FFFD.
std::string xml_text(std::string_view text) {
  std::string out;
  for (size_t at = 0; at < text.size();) {
    Utf8Char c = next_utf8_char(text.substr(at));
    std::string_view bytes = text.substr(at, c.size);
    at += c.size;
    switch (c.code) {
      case '&': out += "&amp;"; continue;
      case '<': out += "&lt;"; continue;
      case '>': out += "&gt;"; continue;
      case '"': out += "&quot;"; continue;
      case '\t':
      case '\n':
      case '\r': out += bytes; continue;
      default: break;
    }
    // A size of 1 marks a byte that did not decode, as a real U+FFFD takes three bytes in UTF-8
    // and is kept.
    bool not_xml = c.code < 0x20 || c.code == 0xFFFE || c.code == 0xFFFF || (c.code == 0xFFFD && c.size == 1);
    out += not_xml ? std::string_view("\xEF\xBF\xBD") : bytes;
  }
  return out;
}

std::string seconds_text(double seconds) {
  char text[32];
  std::snprintf(text, sizeof text, "%.3f", seconds);
  return text;
}

}  // namespace

bool write_junit(const std::string &path, const std::vector<TestResult> &results, double seconds) {
  size_t failures = 0, errors = 0;
  for (const TestResult &result : results) {
    // The same split picks the element below, so the totals match the elements: kExitUsage is an
    // error, another nonzero status a failure.
    if (result.status == kExitUsage) ++errors;
    else if (result.status != 0) ++failures;
  }
  FILE *file = std::fopen(path.c_str(), "w");
  if (file == nullptr) return false;
  std::string counts = "tests=\"" + std::to_string(results.size()) + "\" failures=\"" + std::to_string(failures) +
                       "\" errors=\"" + std::to_string(errors) + "\" time=\"" + seconds_text(seconds) + "\"";
  std::fprintf(file, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites name=\"zu modem\" %s>\n", counts.c_str());
  std::fprintf(file, "  <testsuite name=\"zu modem\" %s>\n", counts.c_str());
  for (const TestResult &result : results) {
    std::fprintf(file, "    <testcase name=\"%s\" classname=\"zu modem\" file=\"%s\" time=\"%s\">\n",
                 xml_text(result.name).c_str(), xml_text(result.path).c_str(), seconds_text(result.seconds).c_str());
    if (result.status != 0) {
      const char *element = result.status == kExitUsage ? "error" : "failure";
      // A failed test's output appears here and again in system-out.
      std::fprintf(file, "      <%s message=\"%s\" type=\"exit status %d\">%s</%s>\n", element,
                   xml_text(result.message).c_str(), result.status, xml_text(result.out).c_str(), element);
    }
    std::fprintf(file, "      <system-out>%s</system-out>\n      <system-err>%s</system-err>\n    </testcase>\n",
                 xml_text(result.out).c_str(), xml_text(result.err).c_str());
  }
  std::fprintf(file, "  </testsuite>\n</testsuites>\n");
  // The stream's error flag stays set, so one check covers all the prints above; fclose can still
  // fail when it flushes what is buffered.
  bool written = std::ferror(file) == 0;
  int error = errno;
  if (std::fclose(file) != 0) written = false;
  errno = error;
  return written;
}

}  // namespace zu::tool::modem
