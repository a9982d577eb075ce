// A sequence diagram of a message exchange: one page as a self-contained
// SVG file, or as an SVG element inside an HTML page.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace zu::tool {

// A lane: a process, the modem, or the unseen end of a socket (a stub).
struct SequenceLane {
  std::string name;   // in data-lane, data-from and data-to: "pid 1503", "modem"
  bool stub = false;  // drawn dashed: a socket whose other end is not in the log
  std::string label{};  // as shown, when it is more than the name: "pid 1503 imsd"
};

enum class RowKind {
  kMessage,  // an arrow from one lane to another
  kBand,     // across the lanes: a new file, boot or clock
  kNote,     // a line of its own: a warning of the library, an unreadable line
  kDrop,     // a break in one lane (from): the log dropped entries of the process
};

// One row of the diagram, top to bottom.
struct SequenceRow {
  RowKind kind = RowKind::kMessage;
  std::string time;       // as the log shows it; may be empty
  size_t from = 0;        // lanes of a message; from == to for a mark on one lane
  size_t to = 0;
  bool directed = true;   // false: the log does not show which way it went
  bool failed = false;    // a send that failed
  bool warned = false;    // a warning of the library about it
  std::string type;       // data-type of a message: "CMD_ATTACH", "(cut)", "(not decoded)"
  std::string label;      // the text on the arrow, band or note
  std::string detail;     // the tooltip below the label: log lines, warnings
};

// Where a page stands among the pages of a diagram.
struct SequencePage {
  size_t number = 1;  // from 1
  size_t count = 1;
  size_t first_message = 1;  // the number of its first message, from 1
  size_t total_messages = 0;
  std::string previous;  // file names of the neighbour pages; empty: none
  std::string next;
};

// Appends text as character data of XML or HTML, in an element or an
// attribute value: specials as references, bytes that are not UTF-8 and
// characters XML cannot hold as U+FFFD.
void append_markup_text(std::string &out, std::string_view text);

// Writes one page of rows between lanes (left to right as given) to out:
// time down the page, the lane headers again every hundred rows. Every
// message is a <g class="msg" data-from data-to data-type>, every drop a
// <g class="drop" data-lane>, every lane a <g class="lane" data-lane>. standalone gives an SVG file (with its XML
// declaration), else an <svg> element to put in HTML. False when writing
// to out failed.
bool write_sequence_svg(FILE *out, const std::vector<SequenceLane> &lanes, const std::vector<SequenceRow> &rows,
                        const SequencePage &page, bool standalone = true);

}  // namespace zu::tool
