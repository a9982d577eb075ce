// zu decode: protocol lines to JSON Lines, through zu_msg_parse.
#include "command.h"
#include "help_text.h"
#include "input.h"
#include "record_json.h"
#include "standard_output.h"

namespace zu::tool {
namespace {

// The help text up to the paragraph on the input limits.
constexpr std::string_view kHelpStart =
    "Usage: zu decode [LINE...]\n"
    "\n"
    "Parses each protocol line with zu_msg_parse and prints the record as one\n"
    "JSON object on its own line (JSON Lines):\n"
    "  {\"type\":14,\"name\":\"CMD_ATTACH\",\"kind\":\"command\",\"prefix\":\"zuattach=\",\n"
    "   \"params\":\"1,\\\"ims\\\",...\",\"fields\":{\"p1\":1,\"p2\":\"ims\",...}}\n"
    "\"params\" is the parameter text as the parser received it, after the\n"
    "prefix: so \"ipsecattach:fail\" and \"ipsecattach:ok\" differ there. The\n"
    "fields are named as in the record (p1, p2, ..., list1_count, list1,\n"
    "text) and hold what the parser stored: numbers as numbers, texts as\n"
    "strings, lists as arrays, texts it found no value for as null.\n"
    "\n"
    "Texts keep every byte. A text that is valid UTF-8 is a JSON string, with\n"
    "control characters escaped as JSON escapes them (\"\\t\", \"\\u001b\"); any\n"
    "other text is an object with its bytes in hex, two digits a byte:\n"
    "  \"params\":{\"bytes\":\"312c22ff22\"}      the text 1,\"<byte ff>\"\n"
    "zu encode reads both forms, so zu decode | zu encode gives back each\n"
    "line byte for byte, or says why it cannot.\n"
    "\n";

constexpr std::string_view kHelp = kHelpText<[] {
  return compose(kHelpStart, protocol_lines_help("decoding"), input_limits_help(),
                 "\n"
                 "Exit status: 0, or 1 when some line could not be decoded.\n");
}>;

int run(const Invocation &invocation) {
  zu_log_disable();  // the tool reports bad lines itself
  return handle_input_lines(invocation.operands, [](std::string_view line, size_t number) {
    msg_ptr msg = parse_input_line(line, number);
    if (!msg) return false;
    write_line(json_line(record_to_json(*msg, line)));
    return true;
  });
}

}  // namespace

// The empty braces mean that decode has no flags of its own; true lets it take lines as operands.
const Command kDecodeCommand{"decode", "protocol lines to JSON Lines (zu_msg_parse)", kHelp, {}, true, run};

}  // namespace zu::tool
