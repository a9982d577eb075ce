// Texts that a protocol line cannot carry as they are. The builder writes
// texts in double quotes without escapes: a double quote inside one would
// end it early, and what follows would reach the peer as further
// parameters. CR or LF would split the line on the modem channel. The
// builder refuses a record that holds such a text rather than send a line
// whose parameters differ from the record; the zu tool asks the same rule
// which text it was.
#pragma once

#include <cstdint>
#include <optional>

#include "msg/layout.h"
#include "zu/msg.h"

namespace zu::msg {

struct Uncarried {
  const Field *field;  // the text field, or the list that holds the entry
  uint32_t entry;      // the entry of a list, from 0; 0 for a single text
  char character;      // '"', '\r' or '\n'
};

// The first text that the line of msg would carry wrongly: a double quote,
// CR or LF in a text written in quotes (text fields, list entries, the
// texts of a variant tail), CR or LF in a whole text, which is written
// bare. nullopt when every text can be written. msg->type is below
// kTypeCount, of a type the builder writes fields for.
std::optional<Uncarried> find_uncarried(const zu_msg *msg);

}  // namespace zu::msg
