// The sequence diagram: lanes across the page in the order the endpoints
// first appear, one row per message down it, the time of each at the left.
// A long exchange becomes pages stacked in one picture, each with its own
// lane headers. Every position is a whole pixel, so the same arrows give the
// same bytes.
#include "sequence_svg.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "utf8.h"

namespace zu::tool {
namespace {

constexpr size_t kPageMessages = 100;

// All text is 11 px DejaVu Sans Mono, whose characters are 0.6 em wide, so
// a width in characters turns into pixels without the font's metrics.
constexpr int text_px(size_t chars) { return static_cast<int>((chars * 66 + 9) / 10); }
constexpr size_t text_chars(int px) { return px > 0 ? static_cast<size_t>(px) * 10 / 66 : 0; }

constexpr int kMargin = 12;
constexpr int kFirstPageTop = 8;
constexpr int kTitleBaseline = 14;  // from the top of a page
constexpr int kHeaderTop = 22;
constexpr int kHeaderHeight = 24;
constexpr int kFirstRow = 52;
constexpr int kLaneTail = 8;  // lane lines go on below the last row
constexpr int kPageGap = 32;
// A row: the label above the shaft, the time level with it. A message to
// its own lane is a loop out to the right, with its label beside it.
constexpr int kRowHeight = 22;
constexpr int kLabelBaseline = 10;  // from the top of the row
constexpr int kShaftY = 15;
constexpr int kSelfRowHeight = 30;
constexpr int kLoopY = 12;
constexpr int kLoopWidth = 28;
constexpr int kLoopHeight = 10;
constexpr int kHeadLength = 9;
constexpr int kTextMiddle = 4;  // from the baseline up to the middle of a small letter
// The lane pitch fits names and labels of this many characters; longer
// ones are cut, with the whole text in the tooltip.
constexpr size_t kMinLaneChars = 16;
constexpr size_t kMaxLaneChars = 28;
constexpr size_t kMaxTimeChars = 32;

// Lane lines and arrows have colours of their own, used by nothing else
// and never met where text blends into the background, so a picture of the
// diagram can be read back by colour.
constexpr std::string_view kLaneColour = "#a89f91";
constexpr std::string_view kArrowColour = "#1f5aa6";

constexpr std::string_view kUnknownEndpoint = "(unknown)";
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

// Appends each piece to out: texts as they are, integers in decimal.
template <typename... Pieces>
void put(std::string &out, const Pieces &...pieces) {
  auto one = [&out](const auto &piece) {
    if constexpr (std::is_integral_v<std::decay_t<decltype(piece)>>) {
      char digits[24];
      out.append(digits, std::to_chars(digits, digits + sizeof digits, piece).ptr);
    } else {
      out += piece;
    }
  };
  (one(pieces), ...);
}

// Whether XML 1.0 lets a document hold the character, even as a reference.
bool xml_char(char32_t code) {
  return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
         (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

size_t char_count(std::string_view text) {
  size_t count = 0;
  for (size_t at = 0; at < text.size(); at += next_utf8_char(text.substr(at)).size) ++count;
  return count;
}

constexpr std::pair<char32_t, std::string_view> kReferences[] = {
    {'&', "&amp;"}, {'<', "&lt;"}, {'>', "&gt;"}, {'"', "&quot;"}, {'\'', "&apos;"}};

// Appends the character code, whose UTF-8 bytes are bytes, as XML character
// data: an XML special as its reference, a character XML cannot hold (or a
// byte that is not UTF-8) as U+FFFD.
void put_char(std::string &out, char32_t code, std::string_view bytes) {
  const auto *reference = std::find_if(std::begin(kReferences), std::end(kReferences),
                                       [code](const auto &entry) { return entry.first == code; });
  if (reference != std::end(kReferences)) {
    out += reference->second;
  } else {
    out += code == 0xFFFD || !xml_char(code) ? kReplacement : bytes;
  }
}

// Which part of a long text gives way to the ellipsis: the end of a label,
// the middle of an endpoint name, whose end often tells it from the others.
enum class Cut { kEnd, kMiddle };

// Appends text as XML character data, at most max_chars characters, one of
// them the ellipsis of a cut.
void put_text(std::string &out, std::string_view text, size_t max_chars = SIZE_MAX, Cut cut = Cut::kEnd) {
  if (max_chars == 0) return;
  const size_t count = char_count(text);
  // The characters [gap, resume) are left out.
  size_t gap = count;
  size_t resume = count;
  if (count > max_chars) {
    const size_t kept = max_chars - 1;
    gap = cut == Cut::kEnd ? kept : kept - kept / 2;
    resume = count - (kept - gap);
  }
  size_t index = 0;
  for (size_t at = 0; at < text.size(); ++index) {
    const Utf8Char c = next_utf8_char(text.substr(at));
    if (index == gap && gap < resume) out += kEllipsis;
    if (index < gap || index >= resume) put_char(out, c.code, text.substr(at, c.size));
    at += c.size;
  }
}

std::string_view endpoint_name(std::string_view name) { return name.empty() ? kUnknownEndpoint : name; }

// Where everything goes: lanes and their x, and the picture's size.
struct Layout {
  std::vector<std::string_view> lanes;  // endpoint names, in order of first appearance
  std::vector<size_t> from, to;         // the lanes of each arrow
  size_t time_chars = 0;
  int pitch = 0;
  int first_lane_x = 0;
  int width = 0;
  int height = 0;
  std::vector<int> page_tops;  // a page for each kPageMessages arrows

  int lane_x(size_t lane) const { return first_lane_x + static_cast<int>(lane) * pitch; }
};

int row_height(const Layout &layout, size_t arrow) {
  return layout.from[arrow] == layout.to[arrow] ? kSelfRowHeight : kRowHeight;
}

// The height of the page of arrows [first, end), lane tails included.
int page_height(const Layout &layout, size_t first, size_t end) {
  int rows = 0;
  for (size_t i = first; i < end; ++i) rows += row_height(layout, i);
  return kFirstRow + rows + kLaneTail;
}

Layout lay_out(const std::vector<SequenceArrow> &arrows) {
  Layout layout;
  std::unordered_map<std::string_view, size_t> lane_of;
  auto lane = [&](std::string_view name) {
    auto [at, added] = lane_of.try_emplace(name, layout.lanes.size());
    if (added) layout.lanes.push_back(name);
    return at->second;
  };
  size_t lane_chars = kMinLaneChars;
  bool self_on_last = false;
  for (const SequenceArrow &arrow : arrows) {
    layout.from.push_back(lane(arrow.from));
    layout.to.push_back(lane(arrow.to));
    layout.time_chars = std::max(layout.time_chars, char_count(arrow.time));
    lane_chars = std::max(lane_chars, char_count(arrow.label));
  }
  for (std::string_view name : layout.lanes) lane_chars = std::max(lane_chars, char_count(endpoint_name(name)));
  for (size_t i = 0; i < arrows.size(); ++i)
    self_on_last |= layout.from[i] == layout.to[i] && layout.from[i] + 1 == layout.lanes.size();

  layout.time_chars = std::min(layout.time_chars, kMaxTimeChars);
  layout.pitch = text_px(std::min(lane_chars, kMaxLaneChars)) + 24;
  const int time_width = layout.time_chars > 0 ? text_px(layout.time_chars) + 12 : 0;
  layout.first_lane_x = kMargin + time_width + layout.pitch / 2;
  const int last_x = layout.lane_x(layout.lanes.size() - 1);
  layout.width = (self_on_last ? last_x + layout.pitch : last_x + layout.pitch / 2) + kMargin;

  int top = kFirstPageTop;
  for (size_t first = 0; first < arrows.size(); first += kPageMessages) {
    layout.page_tops.push_back(top);
    top += page_height(layout, first, std::min(first + kPageMessages, arrows.size())) + kPageGap;
  }
  layout.height = top - kPageGap + kMargin;
  return layout;
}

void put_style(std::string &out) {
  put(out,
      "<style>"
      "text{font-family:'DejaVu Sans Mono',monospace;font-size:11px;fill:#1a1a1a}"
      ".title{font-weight:bold}"
      ".header{fill:#e8eef6;stroke:#7d93ad}"
      ".name,.label{text-anchor:middle}"
      // A halo keeps the lanes that a label crosses out of its letters.
      ".label{paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}"
      ".time{text-anchor:end;fill:#6b6b6b}"
      ".rule{stroke:#c8c8c8;stroke-dasharray:6 4}"
      ".lane{stroke:",
      kLaneColour,
      ";stroke-width:2}"
      ".arrow{stroke:",
      kArrowColour,
      ";stroke-width:2;fill:none;marker-end:url(#head)}"
      ".head{fill:",
      kArrowColour,
      "}"
      "</style>\n"
      "<defs><marker id=\"head\" markerUnits=\"userSpaceOnUse\" viewBox=\"0 0 ",
      kHeadLength, " 8\" markerWidth=\"", kHeadLength,
      "\" markerHeight=\"8\" refX=\"0\" refY=\"4\" orient=\"auto\"><path class=\"head\" d=\"M0,0L", kHeadLength,
      ",4L0,8z\"/></marker></defs>\n");
}

// One message in the row whose top is y: the arrow, its label and its time,
// with the whole of each text in the tooltip.
void put_message(std::string &out, const Layout &layout, const SequenceArrow &arrow, size_t index, int y) {
  const int from_x = layout.lane_x(layout.from[index]);
  const int to_x = layout.lane_x(layout.to[index]);
  const bool self = from_x == to_x;
  const int shaft_y = y + (self ? kLoopY : kShaftY);
  const int text_y = shaft_y + (self ? kLoopHeight / 2 : 0) + kTextMiddle;

  put(out, "<g><title>");
  put_text(out, arrow.time);
  put(out, " ");
  put_text(out, endpoint_name(arrow.from));
  put(out, " \xE2\x86\x92 ");
  put_text(out, endpoint_name(arrow.to));
  put(out, ": ");
  put_text(out, arrow.label);
  put(out, "</title>");
  if (!arrow.time.empty()) {
    put(out, "<text class=\"time\" x=\"", kMargin + text_px(layout.time_chars), "\" y=\"", text_y, "\">");
    put_text(out, arrow.time, layout.time_chars);
    put(out, "</text>");
  }
  if (self) {
    const int label_x = from_x + kLoopWidth + 6;
    put(out, "<text x=\"", label_x, "\" y=\"", text_y, "\">");
    put_text(out, arrow.label, text_chars(from_x + layout.pitch - 6 - label_x));
    put(out, "</text><path class=\"arrow\" d=\"M", from_x, ",", shaft_y, "h", kLoopWidth, "v", kLoopHeight, "H",
        from_x + kHeadLength, "\"/>");
  } else {
    const int span = std::abs(to_x - from_x);
    const int shaft_end = to_x > from_x ? to_x - kHeadLength : to_x + kHeadLength;
    put(out, "<text class=\"label\" x=\"", (from_x + to_x) / 2, "\" y=\"", y + kLabelBaseline, "\">");
    put_text(out, arrow.label, text_chars(span - 16));
    put(out, "</text><path class=\"arrow\" d=\"M", from_x, ",", shaft_y, "H", shaft_end, "\"/>");
  }
  put(out, "</g>\n");
}

// Writes out in pieces as it grows, and remembers a failed write.
class Output {
 public:
  explicit Output(FILE *file) : file_(file) {}

  std::string &text() { return text_; }
  void flush_when_full() {
    if (text_.size() >= kChunk) flush();
  }
  bool finish() {
    flush();
    return ok_ && std::fflush(file_) == 0;
  }

 private:
  static constexpr size_t kChunk = 1 << 16;

  void flush() {
    if (!text_.empty() && std::fwrite(text_.data(), 1, text_.size(), file_) != text_.size()) ok_ = false;
    text_.clear();
  }

  FILE *file_;
  std::string text_;
  bool ok_ = true;
};

void put_page(Output &output, const Layout &layout, const std::vector<SequenceArrow> &arrows, size_t page) {
  const size_t first = page * kPageMessages;
  const size_t end = std::min(first + kPageMessages, arrows.size());
  const int top = layout.page_tops[page];
  const int lanes_bottom = top + page_height(layout, first, end);
  std::string &out = output.text();

  if (page > 0) {
    const int rule_y = top - kPageGap / 2;
    put(out, "<line class=\"rule\" x1=\"", kMargin, "\" y1=\"", rule_y, "\" x2=\"", layout.width - kMargin, "\" y2=\"",
        rule_y, "\"/>\n");
  }
  put(out, "<text class=\"title\" x=\"", kMargin, "\" y=\"", top + kTitleBaseline, "\">messages ", first + 1,
      "\xE2\x80\x93", end, " of ", arrows.size(), " (page ", page + 1, " of ", layout.page_tops.size(), ")</text>\n");
  for (size_t lane = 0; lane < layout.lanes.size(); ++lane) {
    const int x = layout.lane_x(lane);
    const std::string_view name = endpoint_name(layout.lanes[lane]);
    put(out, "<g><title>");
    put_text(out, name);
    put(out, "</title><rect class=\"header\" x=\"", x - layout.pitch / 2 + 8, "\" y=\"", top + kHeaderTop,
        "\" width=\"", layout.pitch - 16, "\" height=\"", kHeaderHeight, "\" rx=\"3\"/><text class=\"name\" x=\"", x,
        "\" y=\"", top + kHeaderTop + 16, "\">");
    put_text(out, name, text_chars(layout.pitch - 24), Cut::kMiddle);
    put(out, "</text><line class=\"lane\" x1=\"", x, "\" y1=\"", top + kHeaderTop + kHeaderHeight, "\" x2=\"", x,
        "\" y2=\"", lanes_bottom, "\"/></g>\n");
  }
  int y = top + kFirstRow;
  for (size_t i = first; i < end; ++i) {
    put_message(out, layout, arrows[i], i, y);
    y += row_height(layout, i);
    output.flush_when_full();
  }
}

}  // namespace

bool write_sequence_svg(FILE *out, const std::vector<SequenceArrow> &arrows) {
  Output output(out);
  std::string &text = output.text();
  put(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  if (arrows.empty()) {
    put(text,
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"240\" height=\"40\" viewBox=\"0 0 240 40\">\n"
        "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n"
        "<text x=\"12\" y=\"24\" font-family=\"'DejaVu Sans Mono',monospace\" font-size=\"11\">no messages</text>\n"
        "</svg>\n");
    return output.finish();
  }
  const Layout layout = lay_out(arrows);
  put(text, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"", layout.width, "\" height=\"", layout.height,
      "\" viewBox=\"0 0 ", layout.width, " ", layout.height, "\">\n");
  put_style(text);
  put(text, "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  for (size_t page = 0; page < layout.page_tops.size(); ++page) put_page(output, layout, arrows, page);
  put(text, "</svg>\n");
  return output.finish();
}

}  // namespace zu::tool
