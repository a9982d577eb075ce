// zu encode: JSON objects, as zu decode prints them, to protocol lines,
// through zu_msg_build.
#include <cstring>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "command.h"
#include "help_text.h"
#include "input.h"
#include "json_text.h"
#include "message_type.h"
#include "msg/uncarried.h"
#include "record_json.h"
#include "standard_output.h"

namespace zu::tool {
namespace {

// The help text up to the paragraph on the input limits.
constexpr std::string_view kHelpStart =
    "Usage: zu encode [JSON...]\n"
    "\n"
    "Fills a record from each JSON object and prints the protocol line that\n"
    "zu_msg_build writes for it. The objects are those zu decode prints:\n"
    "  {\"name\":\"RSP_ATTACH\",\"fields\":{\"p1\":1,\"p2\":\"ims\",\"p3\":3,\"p4\":0}}\n"
    "\"type\" or \"name\" chooses the type (both may be given, and \"kind\" and\n"
    "\"prefix\" too, if they agree). Fields left out stay 0 or empty; a list\n"
    "count left out is the length of its list. A text is a JSON string or, for\n"
    "bytes that are not UTF-8, an object with the bytes in hex, as zu decode\n"
    "prints it: {\"bytes\":\"696dff\"}.\n"
    "\n"
    "An object that holds \"params\" (as zu decode prints it) or \"line\" (the\n"
    "whole line) stands for that line: the built line must be that line, byte\n"
    "for byte, or no line is written and an error object gives the line that\n"
    "zu_msg_build writes instead (\"built\"). So zu decode | zu encode gives\n"
    "back each line exactly, or says which lines the builder writes in another\n"
    "form: numbers written otherwise, texts without quotes, parameters left\n"
    "out, or the text of a response 70 to 82 that is not \"ok\". Leave\n"
    "\"params\" out to get the builder's own form of a line.\n"
    "\n"
    "The objects come from the arguments or, when there are none, one per line\n"
    "from standard input; empty lines are skipped. An object that cannot be\n"
    "encoded (bad JSON, a member given twice, unknown type or field, a value\n"
    "out of range, a text holding a NUL, a record zu_msg_build refuses, a line\n"
    "that would differ from its \"params\" or \"line\") prints an error object\n"
    "with its line number and input on standard error, and encoding goes on.\n"
    "zu_msg_build refuses a text holding a double quote, CR or LF, which would\n"
    "end its quotes or the line early; the whole text of types 7 to 10 and 28\n"
    "to 31 is written bare, so it may hold double quotes, but not CR or LF.\n";

constexpr std::string_view kHelp = kHelpText<[] {
  return compose(kHelpStart, input_limits_help(),
                 "\n"
                 "Exit status: 0, or 1 when some object could not be encoded.\n");
}>;

// The built line, in a buffer large enough for it: the builder cuts a line
// silently at the buffer's end, so a line that fills it is built again in a
// larger one.
std::string build_line(const zu_msg &msg, int &result) {
  std::vector<char> buffer(4096);
  for (;;) {
    // Ends the text before the call, so that a builder that writes nothing leaves an empty line
    // and strlen has an end to find.
    buffer[0] = '\0';
    result = zu_msg_build(&msg, buffer.data(), static_cast<unsigned>(buffer.size()));
    size_t length = std::strlen(buffer.data());
    // A line of 4094 bytes leaves one byte of the 4096 spare and is whole. One of 4095 fills the
    // buffer, which a cut line does too, so it is built again with 8192.
    if (length + 1 < buffer.size()) return std::string(buffer.data(), length);
    buffer.resize(buffer.size() * 2);
  }
}

// refusal unpacks these members by position, so their order matters; name and effect are worded to
// fit into its sentence.
constexpr struct {
  char character;
  std::string_view name;
  std::string_view effect;
} kUncarriedNames[] = {{'"', "a double quote", "would end its quoted text early"},
                       {'\r', "a carriage return", "would split the line"},
                       {'\n', "a line feed", "would split the line"}};

// Why zu_msg_build refused msg: the text that its line cannot carry, as the
// builder finds it, or the type.
std::string refusal(const zu_msg &msg) {
  std::optional<msg::Uncarried> bad = msg::find_uncarried(&msg);
  if (!bad) return "zu_msg_build refuses " + type_info(msg.type).enumerator;
  std::string where = std::string("\"") + bad->field->name + "\"";
  // Entries count from 0 in the record but from 1 in the message: entry 0 is told as "entry 1".
  if (bad->field->kind == msg::Kind::List) where += " entry " + std::to_string(bad->entry + 1);
  for (const auto &[c, name, effect] : kUncarriedNames) {
    if (c == bad->character) return where + " holds " + std::string(name) + ", which " + std::string(effect) + ": zu_msg_build refuses it";
  }
  // Reached when the character found has no row in kUncarriedNames; the field is still named.
  return where + ": zu_msg_build refuses it";
}

// The JSON value of text, or the reason why there is none. The parser
// would keep the last of two members of one name; they are refused instead.
bool parse_json(std::string_view text, Json &value, std::string &error) {
  // A stack with one set of names for each object still open. A name may so come back at another
  // depth: {"a":{"a":1}} passes, {"a":1,"a":2} does not.
  std::vector<std::set<std::string>> open_objects;
  std::optional<std::string> duplicate;
  auto watch = [&](int, Json::parse_event_t event, Json &parsed) {
    if (event == Json::parse_event_t::object_start) open_objects.emplace_back();
    if (event == Json::parse_event_t::object_end) open_objects.pop_back();
    if (event == Json::parse_event_t::key) {
      bool first = open_objects.back().insert(parsed.get<std::string>()).second;
      if (!first && !duplicate) duplicate = parsed.get<std::string>();
    }
    // True keeps the value; false would make the parser drop it from the result.
    return true;
  };
  // The last argument turns exceptions off: bad JSON comes back as a discarded value, which is
  // tested before duplicate because a broken text may have set that too.
  value = Json::parse(text, watch, false);
  if (value.is_discarded()) {
    error = "not valid JSON";
    return false;
  }
  if (duplicate) {
    error = "the member \"" + *duplicate + "\" is given twice";
    return false;
  }
  return true;
}

// The line of one JSON object, or the reason why there is none; more holds
// what the error object tells besides.
bool encode(std::string_view text, std::string &line, std::string &error, Json &more) {
  Json object;
  if (!parse_json(text, object, error)) return false;
  JsonRecord record;
  if (!record_from_json(object, record, error)) return false;
  int result = 0;
  line = build_line(*record.msg, result);
  const std::string &name = type_info(record.msg->type).enumerator;
  if (result == 0) {
    error = refusal(*record.msg);
    return false;
  }
  if (record.line && line != *record.line) {
    error = "zu_msg_build writes another line than the one given";
    if (msg::kLayouts[record.msg->type].quirks & msg::kOkReply) error += ": " + name + " always carries \"ok\"";
    more["built"] = text_to_json(line);
    return false;
  }
  return true;
}

int run(const Invocation &invocation) {
  zu_log_disable();
  return handle_input_lines(invocation.operands, [](std::string_view text, size_t number) {
    std::string line, reason;
    Json more = Json::object();
    if (encode(text, line, reason, more)) {
      write_line(line);
      return true;
    }
    report_bad_line(number, reason, text, more);
    return false;
  });
}

}  // namespace

// The empty braces are the flag list: zu encode has no flags of its own.
const Command kEncodeCommand{"encode", "JSON objects to protocol lines (zu_msg_build)", kHelp, {}, true, run};

}  // namespace zu::tool
