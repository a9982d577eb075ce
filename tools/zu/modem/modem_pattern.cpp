#include "modem_pattern.h"

namespace zu::tool::modem {
namespace {

bool is_name_start(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
bool is_name_char(char c) { return is_name_start(c) || (c >= '0' && c <= '9'); }

// The length of "{name}" at the start of text, or 0 when it holds none.
size_t variable_at(std::string_view text) {
  if (text.size() < 3 || text[0] != '{' || !is_name_start(text[1])) return 0;
  size_t end = 2;
  while (end < text.size() && is_name_char(text[end])) ++end;
  return end < text.size() && text[end] == '}' ? end + 1 : 0;
}

void add_text(std::vector<Piece> &pieces, char c) {
  if (pieces.empty() || pieces.back().kind != Piece::kText) pieces.push_back({Piece::kText, {}});
  pieces.back().text += c;
}

// The pieces of text; star says whether "*" is a wildcard (patterns).
std::vector<Piece> pieces_of(std::string_view text, bool star) {
  std::vector<Piece> pieces;
  for (size_t i = 0; i < text.size();) {
    std::string_view rest = text.substr(i);
    if (rest.starts_with("{{") || (star && rest.starts_with("**"))) {
      add_text(pieces, rest[0]);
      i += 2;
    } else if (star && rest[0] == '*') {
      pieces.push_back({Piece::kAny, {}});
      ++i;
    } else if (size_t size = variable_at(rest); size > 0) {
      pieces.push_back({Piece::kVariable, std::string(rest.substr(1, size - 2))});
      i += size;
    } else {
      add_text(pieces, rest[0]);
      ++i;
    }
  }
  return pieces;
}

std::vector<std::string> names_of(const std::vector<Piece> &pieces) {
  std::vector<std::string> names;
  for (const Piece &piece : pieces) {
    if (piece.kind == Piece::kVariable) names.push_back(piece.text);
  }
  return names;
}

bool match_from(const std::vector<Piece> &pieces, size_t at, std::string_view line, Variables &captured) {
  if (at == pieces.size()) return line.empty();
  const Piece &piece = pieces[at];
  if (piece.kind == Piece::kText) {
    return line.starts_with(piece.text) && match_from(pieces, at + 1, line.substr(piece.text.size()), captured);
  }
  for (size_t taken = 0; taken <= line.size(); ++taken) {
    if (!match_from(pieces, at + 1, line.substr(taken), captured)) continue;
    if (piece.kind == Piece::kVariable) captured[piece.text] = std::string(line.substr(0, taken));
    return true;
  }
  return false;
}

}  // namespace

Pattern::Pattern(std::string_view text) : pieces_(pieces_of(text, true)) {}

bool Pattern::matches(std::string_view line, Variables &captured) const {
  Variables found;
  if (!match_from(pieces_, 0, line, found)) return false;
  for (auto &[name, value] : found) captured[name] = std::move(value);
  return true;
}

std::vector<std::string> Pattern::names() const { return names_of(pieces_); }

Template::Template(std::string_view text) : pieces_(pieces_of(text, false)) {}

std::optional<std::string> Template::fill(const Variables &variables, std::string &missing) const {
  std::string line;
  for (const Piece &piece : pieces_) {
    if (piece.kind == Piece::kText) {
      line += piece.text;
      continue;
    }
    auto value = variables.find(piece.text);
    if (value == variables.end()) {
      missing = piece.text;
      return std::nullopt;
    }
    line += value->second;
  }
  return line;
}

std::vector<std::string> Template::names() const { return names_of(pieces_); }

}  // namespace zu::tool::modem
