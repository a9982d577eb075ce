/*
 * Tells from the first bytes of an input whether it is text, and which log layout it has.
 * looks_like_text works on raw bytes, so it accepts UTF-16 by its mark; layout_of expects text
 * already converted to UTF-8. layout_of rules out NUL bytes and bug reports first, then matches a
 * limited number of lines against kLayouts and names the layout with the most matches.
 */
#include "text_shape.h"

#include <array>
#include <cstring>
#include <regex>

#include "entry.h"

namespace zu::logread {
namespace {

// A time as logcat writes it: month and day, or with the year, perhaps a
// zone behind it; or seconds (epoch, monotonic).
#define ZU_TIME R"((?:\d{4}-)?\d\d-\d\d \d\d:\d\d:\d\d\.\d+(?: [+-]\d{4})?|\d+\.\d+)"

struct Layout {
  std::string_view name;
  const char *pattern;  // of one line in it, whatever its tag
};

// In the order tried: a line counts for the first layout it matches.
constexpr std::array kLayouts = {
    Layout{"logcat's long format", R"(^\[ +(?:)" ZU_TIME R"() +(?:\S+:)?\d+: *\d+ [VDIWEFS]/.* \]$)"},
    Layout{"logcat's threadtime format", R"(^ *(?:)" ZU_TIME R"() +(?:\S+ +)?\d+ +\d+ [VDIWEFS] )"},
    Layout{"logcat's time format", R"(^ *(?:)" ZU_TIME R"() [VDIWEFS]/.*\( *(?:\S+:)? *\d+\): )"},
    Layout{"logcat's brief format", R"(^[VDIWEFS]/.*\( *(?:\S+:)? *\d+\): )"},
    Layout{"logcat's tag format", R"(^[VDIWEFS]/.*?: )"},
    Layout{"logcat's process format", R"(^[VDIWEFS]\( *(?:\d+:)? *\d+\) .*  \(.*\)$)"},
    Layout{"logcat's thread format", R"(^[VDIWEFS]\( *(?:\d+:)? *\d+: *\d+\) )"},
    Layout{"the host liblog's standard error", R"(^\S+ [VDIWEFS] \d\d-\d\d \d\d:\d\d:\d\d +\d+ +\d+ )"},
    Layout{"Android Studio's Logcat window", R"(^(?:\d{4}-\d\d-\d\d )?\d\d:\d\d:\d\d\.\d+ +\d+(?:-\d+)? .* [VDIWEA]  )"},
    Layout{"Android Studio's compact Logcat view", R"(^\d\d:\d\d:\d\d\.\d+ +[VDIWEA]  )"},
    Layout{"pidcat's output", R"(^ +(?:\S.*  )?[VDIWEF]  )"},
};
#undef ZU_TIME

// Blank lines and dividers do not count towards this limit.
constexpr size_t kLinesLooked = 64;
constexpr std::string_view kBugReportMarks[] = {"== dumpstate: ", "------ SYSTEM LOG ("};

}  // namespace

bool looks_like_text(std::string_view bytes) {
  // Must come before the NUL search: plain ASCII in UTF-16 has a NUL in every unit.
  if (bytes.starts_with("\xFF\xFE") || bytes.starts_with("\xFE\xFF")) return true;
  return std::memchr(bytes.data(), '\0', bytes.size()) == nullptr;
}

std::string_view layout_of(std::string_view head) {
  if (std::memchr(head.data(), '\0', head.size()) != nullptr) return "not text";
  for (std::string_view mark : kBugReportMarks) {
    if (head.find(mark) != std::string_view::npos) return "a bug report";
  }
  // Compiled once, on the first call that gets this far, and kept; patterns[i] belongs to
  // kLayouts[i], as does lines[i] below.
  static const std::array<std::regex, kLayouts.size()> patterns = [] {
    std::array<std::regex, kLayouts.size()> made;
    for (size_t i = 0; i < kLayouts.size(); ++i) made[i] = std::regex(kLayouts[i].pattern, std::regex::optimize);
    return made;
  }();
  std::array<size_t, kLayouts.size()> lines{};
  size_t looked = 0;
  std::string plain;
  for (size_t at = 0; at < head.size() && looked < kLinesLooked;) {
    size_t end = head.find('\n', at);
    // A last line without a line end is looked at too; at then passes head.size() and the loop
    // ends.
    if (end == std::string_view::npos) end = head.size();
    std::string_view line = strip_all_colour(head.substr(at, end - at), plain);
    at = end + 1;
    while (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty() || line.starts_with("--------- ")) continue;
    ++looked;
    for (size_t i = 0; i < kLayouts.size(); ++i) {
      if (std::regex_search(line.begin(), line.end(), patterns[i])) {
        ++lines[i];
        // Stopping at the first match keeps looser patterns from counting the same line: "D/Tag(
        // 12): x" fits both brief and tag, and counts as brief.
        break;
      }
    }
  }
  size_t most = 0;
  for (size_t i = 1; i < kLayouts.size(); ++i) {
    // A tie goes to the earlier layout, since only a larger count replaces most.
    if (lines[i] > lines[most]) most = i;
  }
  // With no match at all, most is still 0 and its count is 0, which gives the fallback.
  return lines[most] > 0 ? kLayouts[most].name : "text in no log layout";
}

}  // namespace zu::logread
