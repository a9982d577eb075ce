// The parser a daemon author would write without libzu: a keyword search with
// strncmp, then strtok_r over the parameter copy and one sscanf per number.
// It is the slow baseline the library's parser is measured against.
#pragma once

#include <cstdint>

namespace zu::bench {

struct PlainMsg {
  uint32_t type;
  char *prefix;
  char *params;
  uint32_t number[12];
  char *text[12];
  uint32_t count[2];
  char *list[2][10];
};

// A new record (calloc) for line, or nullptr when no keyword matches.
PlainMsg *plain_parse(const char *line);
void plain_free(PlainMsg *msg);

}  // namespace zu::bench
