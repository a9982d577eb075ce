// The JSON text of a line's tail taken from the line's own JSON text, as
// zu log --json writes "params" behind "line": it must be what the tail's
// text is when written afresh, whatever the line holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <string_view>

#include "json_text.h"

namespace zu::tool {
namespace {

TEST(JsonTextTail, IsTheTailsOwnText) {
  const std::string_view texts[] = {
      "zuattach=1,0,\"epdg\"",        // escapes in the tail
      "zu\"x=1,2",                    // an escape in the head
      "zuname=caf\xc3\xa9,\xe2\x82\xac",  // UTF-8 in the tail
      "zu\xc3\xa9=1",                 // UTF-8 in the head
      "zuping=\xff\xfe",              // not UTF-8: written as bytes
      "zutab=\t\x01",                 // control characters
      "",
  };
  for (std::string_view text : texts) {
    for (size_t from : {size_t{0}, size_t{2}, size_t{3}, size_t{7}, text.size(), text.size() + 4}) {
      std::string out = "{\"line\":";
      const size_t at = out.size();
      append_json_text(out, text);
      const WrittenText written{at, out.size() - at};
      out += ",\"params\":";
      const size_t tail_at = out.size();
      append_json_text_tail(out, text, from, written);
      std::string fresh;
      append_json_text(fresh, text.substr(std::min(from, text.size())));
      EXPECT_EQ(out.substr(tail_at), fresh) << "text " << text << ", from " << from;
    }
  }
}

}  // namespace
}  // namespace zu::tool
