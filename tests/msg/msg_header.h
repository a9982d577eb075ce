// What include/zu/msg.h declares, read from its text: the enumerators of
// zu_msg_type and, for each member of the record's body, the types that the
// comment before it names. Tests compare them with the layout table and
// with the names the zu tool prints, so that neither can drift from the
// header.
#pragma once

#include <cstdint>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

namespace zu::test {

inline std::string read_msg_header() {
  std::ifstream in(ZU_MSG_HEADER);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// "IND_DISCONNECT = 0," and so on: name to number.
inline std::map<std::string, uint32_t> header_enumerators(const std::string &header) {
  std::map<std::string, uint32_t> names;
  std::regex enumerator(R"(\n  ([A-Z][A-Z0-9_]*) = ([0-9]+),)");
  for (std::sregex_iterator it(header.begin(), header.end(), enumerator), end; it != end; ++it) {
    names[(*it)[1]] = static_cast<uint32_t>(std::stoul((*it)[2]));
  }
  return names;
}

// Each body member, by name, with the enumerators its doc comment names.
// A member is the declaration that ends at the first ";" outside braces
// after its comment.
inline std::map<std::string, std::set<std::string>> header_member_types(const std::string &header) {
  std::map<std::string, std::set<std::string>> members;
  size_t begin = header.find("  union {");
  size_t end = header.find("} body;");
  std::regex enumerator(R"(\b(IND|CMD|RSP|INTERNAL)_[A-Z0-9_]+\b)");
  for (size_t at = header.find("/**", begin); at < end; at = header.find("/**", at)) {
    size_t close = header.find("*/", at);
    std::string comment = header.substr(at, close - at);
    size_t p = close + 2;
    for (int depth = 0; header[p] != ';' || depth > 0; ++p) {
      if (header[p] == '{') ++depth;
      if (header[p] == '}') --depth;
    }
    size_t name_end = p;
    size_t name_begin = header.find_last_of(" }", name_end) + 1;
    std::set<std::string> &types = members[header.substr(name_begin, name_end - name_begin)];
    for (std::sregex_iterator it(comment.begin(), comment.end(), enumerator), last; it != last; ++it) {
      types.insert(it->str());
    }
    at = p;
  }
  return members;
}

}  // namespace zu::test
