// The sequence diagram: lanes across the page in the order given, one row
// per message down it, the time of each at the left. The lane headers come
// again every hundred rows. Every position is a whole pixel, so the same
// rows give the same bytes.
#include "sequence_svg.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <string_view>
#include <type_traits>
#include <utility>

#include "utf8.h"

namespace zu::tool {
namespace {

constexpr size_t kSectionRows = 100;

// All text is 11 px DejaVu Sans Mono, whose characters are 0.6 em wide, so
// a width in characters turns into pixels without the font's metrics.
constexpr int text_px(size_t chars) { return static_cast<int>((chars * 66 + 9) / 10); }
constexpr size_t text_chars(int px) { return px > 0 ? static_cast<size_t>(px) * 10 / 66 : 0; }

constexpr int kMargin = 12;
constexpr int kTitleBaseline = 22;
constexpr int kLegendBaseline = 40;
constexpr int kFirstSectionTop = 48;
constexpr int kHeaderTop = 8;  // from the top of a section
constexpr int kHeaderHeight = 24;
constexpr int kFirstRow = 38;
constexpr int kLaneTail = 8;  // lane lines go on below the last row
constexpr int kSectionGap = 32;
// A row: the label above the shaft, the time level with it. A message to
// its own lane is a loop out to the right, with its label beside it.
constexpr int kRowHeight = 22;
constexpr int kLabelBaseline = 10;  // from the top of the row
constexpr int kShaftY = 15;
constexpr int kSelfRowHeight = 30;
constexpr int kBandHeight = 24;
constexpr int kLoopY = 12;
constexpr int kLoopWidth = 28;
constexpr int kLoopHeight = 10;
constexpr int kMarkRadius = 4;
constexpr int kHeadLength = 9;
constexpr int kTextMiddle = 4;  // from the baseline up to the middle of a small letter
// The lane pitch fits names and labels of this many characters; longer
// ones are cut, with the whole text in the tooltip.
constexpr size_t kMinLaneChars = 16;
constexpr size_t kMaxLaneChars = 34;
constexpr size_t kMaxTimeChars = 32;
constexpr size_t kMaxDetailChars = 600;

// Lane lines and arrows have colours of their own, used by nothing else
// and never met where text blends into the background, so a picture of the
// diagram can be read back by colour.
constexpr std::string_view kLaneColour = "#a89f91";
constexpr std::string_view kArrowColour = "#1f5aa6";
constexpr std::string_view kFailedColour = "#c0392b";
constexpr std::string_view kMarkColour = "#7a4fa0";

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";
constexpr std::string_view kArrowSign = " \xE2\x86\x92 ";

constexpr std::string_view kLegend =
    "\xE2\x86\x92 a message \xC2\xB7 red, \xE2\x9C\x97: the send failed \xC2\xB7 \xE2\x9A\xA0: a warning of "
    "the library \xC2\xB7 \xE2\x97\x8B: the log does not show its direction \xC2\xB7 dashed lane: the other end "
    "of a socket, not in the log";

// A lane as its header and tooltips show it.
const std::string &shown(const SequenceLane &lane) { return lane.label.empty() ? lane.name : lane.label; }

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


struct Layout {
  size_t time_chars = 0;
  int pitch = 0;
  int first_lane_x = 0;
  int width = 0;
  int height = 0;
  std::vector<int> section_tops;

  int lane_x(size_t lane) const { return first_lane_x + static_cast<int>(lane) * pitch; }
};

int row_height(const SequenceRow &row) {
  if (row.kind == RowKind::kBand) return kBandHeight;
  return row.kind == RowKind::kMessage && row.directed && row.from == row.to ? kSelfRowHeight : kRowHeight;
}

int section_height(const std::vector<SequenceRow> &rows, size_t first, size_t end) {
  int height = 0;
  for (size_t i = first; i < end; ++i) height += row_height(rows[i]);
  return kFirstRow + height + kLaneTail;
}

Layout lay_out(const std::vector<SequenceLane> &lanes, const std::vector<SequenceRow> &rows) {
  Layout layout;
  size_t lane_chars = kMinLaneChars;
  bool self_on_last = false;
  for (const SequenceRow &row : rows) {
    layout.time_chars = std::max(layout.time_chars, char_count(row.time));
    if (row.kind != RowKind::kMessage) continue;
    lane_chars = std::max(lane_chars, char_count(row.label));
    self_on_last |= row.from == row.to && row.from + 1 == lanes.size();
  }
  for (const SequenceLane &lane : lanes) lane_chars = std::max(lane_chars, char_count(shown(lane)));
  layout.time_chars = std::min(layout.time_chars, kMaxTimeChars);
  layout.pitch = text_px(std::min(lane_chars, kMaxLaneChars)) + 24;
  const int time_width = layout.time_chars > 0 ? text_px(layout.time_chars) + 12 : 0;
  layout.first_lane_x = kMargin + time_width + layout.pitch / 2;
  const int last_x = layout.lane_x(lanes.empty() ? 0 : lanes.size() - 1);
  layout.width = (self_on_last ? last_x + layout.pitch : last_x + layout.pitch / 2) + kMargin;
  layout.width = std::max(layout.width, 2 * kMargin + text_px(char_count(kLegend)));

  int top = kFirstSectionTop;
  for (size_t first = 0; first < rows.size(); first += kSectionRows) {
    layout.section_tops.push_back(top);
    top += section_height(rows, first, std::min(first + kSectionRows, rows.size())) + kSectionGap;
  }
  layout.height = (rows.empty() ? top + kRowHeight : top - kSectionGap) + kMargin;
  return layout;
}

void put_style(std::string &out) {
  put(out,
      "<style>"
      "text{font-family:'DejaVu Sans Mono',monospace;font-size:11px;fill:#1a1a1a}"
      ".title{font-weight:bold}"
      ".legend{fill:#555}"
      ".header{fill:#e8eef6;stroke:#7d93ad}"
      ".stub .header{fill:#fff;stroke-dasharray:4 3}"
      ".name,.label{text-anchor:middle}"
      // A halo keeps the lanes that a label crosses out of its letters.
      ".label,.side{paint-order:stroke;stroke:#fff;stroke-width:3px;stroke-linejoin:round}"
      // The text of a failed send: red, but not the red of its arrow.
      ".failed text{fill:#a32a1d}"
      ".time{text-anchor:end;fill:#6b6b6b}"
      ".rule{stroke:#c8c8c8;stroke-dasharray:6 4}"
      ".band rect{fill:#f6edd9;stroke:#c9a75d}"
      ".band text{font-weight:bold;fill:#6b4e12}"
      ".note rect{fill:#fff4dc}"
      ".note text{fill:#8a4b00}"
      ".lane line{stroke:",
      kLaneColour,
      ";stroke-width:2}"
      ".stub line{stroke-dasharray:8 4}"
      ".arrow{stroke:",
      kArrowColour,
      ";stroke-width:2;fill:none;marker-end:url(#head)}"
      ".failed .arrow{stroke:",
      kFailedColour,
      ";stroke-dasharray:7 3;marker-end:url(#failed-head)}"
      ".mark{stroke:",
      kMarkColour,
      ";stroke-width:2;fill:#fff}"
      ".drop path{stroke:#8a4b00;stroke-width:2;fill:#fff4dc}"
      ".drop text{fill:#8a4b00}"
      "</style>\n"
      "<defs>");
  for (const auto &[id, colour] : {std::pair{"head", kArrowColour}, std::pair{"failed-head", kFailedColour}}) {
    put(out, "<marker id=\"", id, "\" markerUnits=\"userSpaceOnUse\" viewBox=\"0 0 ", kHeadLength, " 8\" markerWidth=\"",
        kHeadLength, "\" markerHeight=\"8\" refX=\"0\" refY=\"4\" orient=\"auto\"><path fill=\"", colour, "\" d=\"M0,0L",
        kHeadLength, ",4L0,8z\"/></marker>");
  }
  put(out, "</defs>\n");
}

// The tooltip of a row: its time, what it is, and its detail.
void put_title(std::string &out, const std::vector<SequenceLane> &lanes, const SequenceRow &row) {
  put(out, "<title>");
  if (!row.time.empty()) {
    put_text(out, row.time);
    put(out, " ");
  }
  if (row.kind == RowKind::kDrop) {
    put_text(out, shown(lanes[row.from]));
    put(out, ": ");
  } else if (row.kind == RowKind::kMessage) {
    put_text(out, shown(lanes[row.from]));
    if (row.from != row.to || row.directed) {
      put(out, row.directed ? kArrowSign : " \xE2\x80\x94 ");
      put_text(out, shown(lanes[row.to]));
    }
    put(out, ": ");
  }
  put_text(out, row.label, kMaxDetailChars);
  if (!row.detail.empty()) {
    put(out, "\n");
    put_text(out, row.detail, kMaxDetailChars);
  }
  put(out, "</title>");
}

void put_time(std::string &out, const Layout &layout, const SequenceRow &row, int text_y) {
  if (row.time.empty()) return;
  put(out, "<text class=\"time\" x=\"", kMargin + text_px(layout.time_chars), "\" y=\"", text_y, "\">");
  put_text(out, row.time, layout.time_chars);
  put(out, "</text>");
}

// A band or a note, in the row whose top is y.
void put_line_row(std::string &out, const Layout &layout, const std::vector<SequenceLane> &lanes,
                  const SequenceRow &row, int y) {
  const int left = layout.first_lane_x - layout.pitch / 2 + 4;
  const int right = layout.width - kMargin;
  const bool band = row.kind == RowKind::kBand;
  put(out, "<g class=\"", band ? "band" : "note", "\">");
  put_title(out, lanes, row);
  const int text_y = y + (band ? 16 : kShaftY);
  if (band) {
    put(out, "<rect x=\"", kMargin, "\" y=\"", y + 3, "\" width=\"", right - kMargin, "\" height=\"", kBandHeight - 6,
        "\" rx=\"3\"/>");
  } else {
    put_time(out, layout, row, text_y);
    put(out, "<rect x=\"", left - 4, "\" y=\"", y + 4, "\" width=\"", right - left + 4, "\" height=\"", kRowHeight - 6,
        "\"/>");
  }
  put(out, "<text class=\"side\" x=\"", band ? kMargin + 8 : left, "\" y=\"", text_y, "\">");
  put_text(out, row.label, std::min(text_chars(right - left), kMaxDetailChars));
  put(out, "</text></g>\n");
}

// One message in the row whose top is y: the arrow, its label and its time,
// with the whole of each text in the tooltip.
void put_message(std::string &out, const Layout &layout, const std::vector<SequenceLane> &lanes,
                 const SequenceRow &row, int y) {
  const int from_x = layout.lane_x(row.from);
  const int to_x = layout.lane_x(row.to);
  const bool one_lane = row.from == row.to;
  const bool loop = one_lane && row.directed;
  const int shaft_y = y + (loop ? kLoopY : kShaftY);
  const int text_y = shaft_y + (loop ? kLoopHeight / 2 : 0) + kTextMiddle;
  std::string label;
  if (row.failed) {
    label += "\xE2\x9C\x97 send failed: ";
  } else if (row.warned) {
    label += "\xE2\x9A\xA0 ";
  }
  label += row.label;

  put(out, "<g class=\"msg", row.failed ? " failed" : "", "\" data-from=\"");
  put_text(out, lanes[row.from].name);
  put(out, "\" data-to=\"");
  put_text(out, lanes[row.to].name);
  put(out, "\" data-type=\"");
  put_text(out, row.type);
  put(out, row.directed ? "\"" : "\" data-direction=\"unknown\"", ">");
  put_title(out, lanes, row);
  put_time(out, layout, row, text_y);
  if (!row.directed) {
    const int label_x = from_x + kMarkRadius + 6;
    put(out, "<circle class=\"mark\" cx=\"", from_x, "\" cy=\"", shaft_y, "\" r=\"", kMarkRadius, "\"/><text class=\"side\" x=\"",
        label_x, "\" y=\"", text_y, "\">");
    put_text(out, label, text_chars(layout.pitch * 2 - kMarkRadius - 12));
    put(out, "</text>");
  } else if (loop) {
    const int label_x = from_x + kLoopWidth + 6;
    put(out, "<text class=\"side\" x=\"", label_x, "\" y=\"", text_y, "\">");
    put_text(out, label, text_chars(from_x + layout.pitch - 6 - label_x));
    put(out, "</text><path class=\"arrow\" d=\"M", from_x, ",", shaft_y, "h", kLoopWidth, "v", kLoopHeight, "H",
        from_x + kHeadLength, "\"/>");
  } else {
    const int span = std::abs(to_x - from_x);
    const int shaft_end = to_x > from_x ? to_x - kHeadLength : to_x + kHeadLength;
    put(out, "<text class=\"label\" x=\"", (from_x + to_x) / 2, "\" y=\"", y + kLabelBaseline, "\">");
    put_text(out, label, text_chars(span - 16));
    put(out, "</text><path class=\"arrow\" d=\"M", from_x, ",", shaft_y, "H", shaft_end, "\"/>");
  }
  put(out, "</g>\n");
}

// A drop in the row whose top is y: a break across its process's lane,
// and what the log dropped beside it.
void put_drop(std::string &out, const Layout &layout, const std::vector<SequenceLane> &lanes, const SequenceRow &row,
              int y) {
  const int x = layout.lane_x(row.from);
  const int shaft_y = y + kShaftY;
  put(out, "<g class=\"drop\" data-lane=\"");
  put_text(out, lanes[row.from].name);
  put(out, "\">");
  put_title(out, lanes, row);
  put_time(out, layout, row, shaft_y + kTextMiddle);
  put(out, "<path d=\"M", x - 8, ",", shaft_y - 6, "l4,-3l8,6l4,-3v9l-4,3l-8,-6l-4,3z\"/><text class=\"side\" x=\"",
      x + 14, "\" y=\"", shaft_y + kTextMiddle, "\">");
  put_text(out, row.label, text_chars(layout.pitch * 2 - 20));
  put(out, "</text></g>\n");
}

// Writes out in pieces as it grows, and remembers a failed write.
class ChunkedFileWriter {
 public:
  explicit ChunkedFileWriter(FILE *file) : file_(file) {}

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

void put_link(std::string &out, std::string_view target, std::string_view text, int x, int y) {
  put(out, "<a href=\"");
  put_text(out, target);
  put(out, "\"><text x=\"", x, "\" y=\"", y, "\" fill=\"#1f5aa6\" text-decoration=\"underline\">", text, "</text></a>");
}

void put_heading(std::string &out, const std::vector<SequenceRow> &rows, const SequencePage &page) {
  size_t messages = 0;
  for (const SequenceRow &row : rows) messages += row.kind == RowKind::kMessage;
  std::string title;
  if (messages == 0) {
    title = "no messages";
  } else {
    put(title, "messages ", page.first_message, "\xE2\x80\x93", page.first_message + messages - 1, " of ",
        page.total_messages);
  }
  if (page.count > 1) put(title, " \xC2\xB7 page ", page.number, " of ", page.count);
  put(out, "<text class=\"title\" x=\"", kMargin, "\" y=\"", kTitleBaseline, "\">");
  put_text(out, title);
  put(out, "</text>");
  int x = kMargin + text_px(char_count(title)) + 24;
  if (!page.previous.empty()) {
    put_link(out, page.previous, "\xE2\x97\x82 previous page", x, kTitleBaseline);
    x += text_px(16) + 12;
  }
  if (!page.next.empty()) put_link(out, page.next, "next page \xE2\x96\xB8", x, kTitleBaseline);
  put(out, "\n<text class=\"legend\" x=\"", kMargin, "\" y=\"", kLegendBaseline, "\">", kLegend, "</text>\n");
}

void put_section(ChunkedFileWriter &output, const Layout &layout, const std::vector<SequenceLane> &lanes,
                 const std::vector<SequenceRow> &rows, size_t section) {
  const size_t first = section * kSectionRows;
  const size_t end = std::min(first + kSectionRows, rows.size());
  const int top = layout.section_tops[section];
  const int lanes_bottom = top + section_height(rows, first, end);
  std::string &out = output.text();

  if (section > 0) {
    const int rule_y = top - kSectionGap / 2;
    put(out, "<line class=\"rule\" x1=\"", kMargin, "\" y1=\"", rule_y, "\" x2=\"", layout.width - kMargin, "\" y2=\"",
        rule_y, "\"/>\n");
  }
  for (size_t lane = 0; lane < lanes.size(); ++lane) {
    const int x = layout.lane_x(lane);
    put(out, "<g class=\"lane", lanes[lane].stub ? " stub" : "", "\" data-lane=\"");
    put_text(out, lanes[lane].name);
    put(out, "\"><title>");
    put_text(out, shown(lanes[lane]));
    if (lanes[lane].stub) put(out, ": the other end of the socket is not in the log");
    put(out, "</title><rect class=\"header\" x=\"", x - layout.pitch / 2 + 8, "\" y=\"", top + kHeaderTop,
        "\" width=\"", layout.pitch - 16, "\" height=\"", kHeaderHeight, "\" rx=\"3\"/><text class=\"name\" x=\"", x,
        "\" y=\"", top + kHeaderTop + 16, "\">");
    put_text(out, shown(lanes[lane]), text_chars(layout.pitch - 24), Cut::kMiddle);
    put(out, "</text><line x1=\"", x, "\" y1=\"", top + kHeaderTop + kHeaderHeight, "\" x2=\"", x, "\" y2=\"",
        lanes_bottom, "\"/></g>\n");
  }
  int y = top + kFirstRow;
  for (size_t i = first; i < end; ++i) {
    if (rows[i].kind == RowKind::kMessage) {
      put_message(out, layout, lanes, rows[i], y);
    } else if (rows[i].kind == RowKind::kDrop) {
      put_drop(out, layout, lanes, rows[i], y);
    } else {
      put_line_row(out, layout, lanes, rows[i], y);
    }
    y += row_height(rows[i]);
    output.flush_when_full();
  }
}

}  // namespace

void append_markup_text(std::string &out, std::string_view text) { put_text(out, text); }

bool write_sequence_svg(FILE *out, const std::vector<SequenceLane> &lanes, const std::vector<SequenceRow> &rows,
                        const SequencePage &page, bool standalone) {
  ChunkedFileWriter output(out);
  std::string &text = output.text();
  const Layout layout = lay_out(lanes, rows);
  if (standalone) put(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  // Inside HTML, an <svg> element is SVG without a namespace declaration.
  put(text, standalone ? "<svg xmlns=\"http://www.w3.org/2000/svg\"" : "<svg", " width=\"", layout.width, "\" height=\"", layout.height,
      "\" viewBox=\"0 0 ", layout.width, " ", layout.height, "\">\n");
  put_style(text);
  put(text, "<rect width=\"100%\" height=\"100%\" fill=\"#fff\"/>\n");
  put_heading(text, rows, page);
  for (size_t section = 0; section < layout.section_tops.size(); ++section)
    put_section(output, layout, lanes, rows, section);
  put(text, "</svg>\n");
  return output.finish();
}

}  // namespace zu::tool
