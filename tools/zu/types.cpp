// zu types: the message catalogue, one row per type.
#include <string>
#include <vector>

#include "command.h"
#include "message_type.h"
#include "record_json.h"
#include "standard_output.h"

namespace zu::tool {
namespace {

// The type range and the kinds are spelled out by hand here, while run loops to kTypeCount, so a
// new type or kind needs an edit in this text too.
constexpr std::string_view kHelp =
    "Usage: zu types [--json]\n"
    "\n"
    "Lists every message type, 0 to 121: number, enumerator, prefix, the\n"
    "member of zu_msg's body that holds its fields (\"-\" for none), and the\n"
    "record's fields in order with their kinds (u32, i32, u16, flag, text,\n"
    "whole_text, list, pointer). A field marked\n"
    "* is hidden by zu_msg_sensitive_print on a release build. IND_ATTACH and\n"
    "IND_HOL have two tails, chosen by p4. Notes say where the parser or the\n"
    "builder handle a type in their own way.\n"
    "\n"
    "  --json   one JSON object per type and line instead of the table\n";

constexpr std::string_view kFlags[] = {"--json"};

// One field as listed; when is the tail condition of a variant type.
struct Entry {
  std::string name;
  std::string_view kind;
  bool masked;
  // Empty for a field of the main list, which does not depend on a tail.
  std::string when;
};

// The pointer and the string views borrow from the catalogue tables, which must outlive the row;
// field names and conditions are copies.
struct Row {
  const TypeInfo *info;
  std::string_view member;  // empty for a type without fields
  std::vector<Entry> fields;
  std::vector<std::string_view> notes;
};

// Adds the fields that a record of tail carries (kNoTail: of a type without
// tails), each marked where its masked line may hide it: main's once, for
// the first tail, marked where the line of any tail may hide it.
void add_fields(Row &row, const msg::Layout &layout, int tail, const std::string &when) {
  const msg::CarriedFields fields = msg::carried_fields(layout, tail);
  const msg::MaskedForm form = msg::masked_form(layout, tail);
  const size_t main = layout.main.fields.size();
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i < main && tail > 0) {
      row.fields[i].masked = row.fields[i].masked || form.may_hide(i);
      continue;
    }
    row.fields.push_back({fields[i].name, kind_name(fields[i].kind), form.may_hide(i), i < main ? "" : when});
  }
}

constexpr struct {
  uint8_t quirk;
  std::string_view note;
} kQuirkNotes[] = {
    {msg::kRefused, "the builder refuses it"},
    {msg::kNotParsed, "the parser reads no parameter"},
    {msg::kP1NotOnWire, "p1 is not on the line"},
    {msg::kOkReply, "the line carries \"ok\""},
    {msg::kNoLine, "internal: no protocol line"},
};

Row make_row(uint32_t type) {
  const msg::Layout &layout = msg::kLayouts[type];
  Row row{&type_info(type), {}, {}, {}};
  if (!layout.main.fields.empty()) row.member = msg::body_member(layout.main.fields.front());
  if (layout.quirks & msg::kVariant) {
    std::string chooser = msg::tail_chooser(layout).name;
    add_fields(row, layout, 0, chooser + " == 0");
    add_fields(row, layout, 1, chooser + " != 0");
  } else {
    add_fields(row, layout, msg::kNoTail, "");
  }
  for (const auto &[quirk, note] : kQuirkNotes) {
    if (layout.quirks & quirk) row.notes.push_back(note);
  }
  return row;
}

// Relies on fields with the same condition standing together, as make_row adds them. A main field
// a and tails b (masked) and c give "a u32; if p4 == 0: b text*; if p4 != 0: c flag".
std::string field_text(const Row &row) {
  std::string text, when;
  for (const Entry &field : row.fields) {
    // The condition starts out empty, so main fields get no heading; a tail without fields gets
    // none either.
    if (field.when != when) {
      text += (text.empty() ? "" : "; ") + ("if " + field.when + ": ");
      when = field.when;
    } else if (!text.empty()) {
      text += ", ";
    }
    text += field.name + " " + std::string(field.kind) + (field.masked ? "*" : "");
  }
  // Done before the notes are added, so a type with notes but no fields reads "- (internal: no
  // protocol line)".
  if (text.empty()) text = "-";
  for (size_t i = 0; i < row.notes.size(); ++i) text += (i == 0 ? " (" : "; ") + std::string(row.notes[i]);
  if (!row.notes.empty()) text += ")";
  return text;
}

Json row_json(const Row &row) {
  Json object = Json::object();
  object["type"] = row.info->type;
  object["name"] = row.info->enumerator;
  object["kind"] = row.info->kind;
  object["prefix"] = row.info->prefix;
  object["member"] = row.member.empty() ? Json(nullptr) : Json(row.member);
  Json fields = Json::array();
  for (const Entry &field : row.fields) {
    Json entry = Json::object();
    entry["name"] = field.name;
    entry["kind"] = field.kind;
    entry["masked"] = field.masked;
    // The key is left out, not set to an empty string, for a field without a condition.
    if (!field.when.empty()) entry["when"] = field.when;
    fields.push_back(std::move(entry));
  }
  object["fields"] = std::move(fields);
  object["notes"] = row.notes;
  return object;
}

int run(const Invocation &invocation) {
  bool json = invocation.has_flag("--json");
  // The heading would break JSON Lines output. Its column widths match those of the row format
  // below.
  if (!json) {
    print_out("%4s  %-24s %-21s %-19s %s\n", "type", "name", "prefix", "member", "fields (* hidden on release builds)");
  }
  for (uint32_t type = 0; type < kTypeCount; ++type) {
    Row row = make_row(type);
    if (json) {
      write_line(json_line(row_json(row)));
    } else {
      // A string view need not end in a null byte, which %s requires, hence the copy.
      std::string member = row.member.empty() ? "-" : std::string(row.member);
      print_out("%4u  %-24s %-21s %-19s %s\n", type, row.info->enumerator.c_str(), row.info->prefix.c_str(),
                member.c_str(), field_text(row).c_str());
    }
  }
  return kExitOk;
}

}  // namespace

const Command kTypesCommand{"types", "the message catalogue (--json: JSON Lines, one object per type)", kHelp, kFlags,
                            false, run};

}  // namespace zu::tool
