// The patterns and templates of zu modem's script, with its variables.
//
// A pattern (expect, on) matches a daemon's line: "*" any run of characters,
// "{name}" any run too, kept as the variable name; "**" and "{{" stand for
// the characters "*" and "{". A template (send, reply) is a line with
// "{name}" standing for the variable's value; "{{" is a "{". A "{" that
// begins no "{name}" is the character itself. A name is a letter or "_",
// then letters, digits and "_".
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zu::tool::modem {

using Variables = std::map<std::string, std::string>;

struct Piece {
  enum Kind { kText, kAny, kVariable } kind;
  std::string text;  // kText: the characters; kVariable: the name
};

class Pattern {
 public:
  Pattern() = default;
  explicit Pattern(std::string_view text);
  // Whether line matches, each "*" and "{name}" taking the shortest run
  // that lets the rest match; the variables matched go to captured.
  bool matches(std::string_view line, Variables &captured) const;
  // The names the pattern captures.
  std::vector<std::string> names() const;

 private:
  std::vector<Piece> pieces_;
};

class Template {
 public:
  Template() = default;
  explicit Template(std::string_view text);
  // The line with each variable's value; nullopt, with the first name that
  // has none in missing, when one has no value.
  std::optional<std::string> fill(const Variables &variables, std::string &missing) const;
  std::vector<std::string> names() const;

 private:
  std::vector<Piece> pieces_;
};

}  // namespace zu::tool::modem
