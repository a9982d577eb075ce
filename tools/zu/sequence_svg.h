// A sequence diagram of a message exchange, as one self-contained SVG file.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zu::tool {

// One message of the exchange: sent by endpoint `from` to endpoint `to` at
// `time` (the time as the log shows it), labelled with its type name.
struct SequenceArrow {
  std::string time;
  std::string from;
  std::string to;
  std::string label;
};

// Writes the diagram of arrows to out: one lane per endpoint in the order of
// first appearance, time down the page, one labelled arrow per message; a
// long exchange is cut into pages, one after the other in the same file.
// Returns false when writing to out failed.
bool write_sequence_svg(FILE *out, const std::vector<SequenceArrow> &arrows);

}  // namespace zu::tool
