// zu decode: protocol lines to JSON Lines, through zu_msg_parse.
#include <cstdio>
#include <string>

#include "command.h"
#include "input.h"
#include "record_json.h"

namespace zu::tool {
namespace {

constexpr std::string_view kHelp =
    "Usage: zu decode [LINE...]\n"
    "\n"
    "Parses each protocol line with zu_msg_parse and prints the record as one\n"
    "JSON object on its own line (JSON Lines):\n"
    "  {\"type\":14,\"name\":\"CMD_ATTACH\",\"kind\":\"command\",\"prefix\":\"zuattach=\",\n"
    "   \"fields\":{\"p1\":1,\"p2\":\"ims\",...}}\n"
    "The fields are named as in the record (p1, p2, ..., list1_count, list1,\n"
    "text) and hold what the parser stored: numbers as numbers, texts as\n"
    "strings, lists as arrays, texts it found no value for as null.\n"
    "\n"
    "The lines come from the arguments or, when there are none, one per line\n"
    "from standard input. A trailing CR/LF is dropped; empty lines are skipped.\n"
    "A line without a known keyword prints an error object with its line\n"
    "number on standard error, and decoding goes on.\n"
    "\n"
    "Exit status: 0, or 1 when some line could not be decoded.\n";

int run(const Invocation &invocation) {
  zu_log_disable();  // the tool reports bad lines itself
  int status = kExitOk;
  for_each_input_line(invocation.operands, [&](std::string_view line, size_t number) {
    std::string text(line);
    msg_ptr msg(zu_msg_parse(text.c_str()));
    if (!msg) {
      report_bad_line(number, "no known keyword", line);
      status = kExitBadInput;
      return;
    }
    std::printf("%s\n", json_line(record_to_json(*msg)).c_str());
  });
  return status;
}

}  // namespace

const Command kDecodeCommand{"decode", "protocol lines to JSON Lines (zu_msg_parse)", kHelp, {}, true, run};

}  // namespace zu::tool
