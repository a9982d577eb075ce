/*
 * Turns one protocol line into a PlainMsg: plain_parse finds the keyword, derives the type from
 * its table position and the mark after it, and copies prefix and parameters. A Reader then cuts
 * the parameter copy in place, guided by the type's kKinds string. The text and list pointers
 * point into that copy, so they stay valid until plain_free releases the record. Fields the line
 * does not supply keep the zeros of calloc.
 */
#include "plain_parser.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace zu::bench {
namespace {

// plain_parse computes types from these positions, so inserting or moving a word shifts the types
// of the words after it.
const char *const kKeywords[62] = {
    "zudisconnect", "zuoos", "zupcscf", "zudns", "zudpdintvl", "zuwdrvkeepalive", "zurtimerreset",
    "zuikedecryptadd", "zuikedecryptdel", "zuespdecryptadd", "zuespdecryptdel", "zuattach", "zuhol",
    "zudetach", "zudpd", "ipseceauth", "ipsecattach", "ipsecdetach", "ipsecpcscf", "ipsecrestore",
    "ipsecdns", "ipsecoos", "ipseckeepalive", "ipsecdpd", "ipsecdpdintvl", "ipsecikedecryptadd",
    "ipsecikedecryptdel", "ipsecespdecryptadd", "ipsecespdecryptdel", "zuemget", "zuemset",
    "zusimeauth", "zusimimsi", "zusimimei", "zusimimpi", "zusimplmn", "zusimmcc", "zusimmnc", "zusim",
    "zuwifiif", "zuwifiapmac", "zuwifissid", "zuwifiaddrv4", "zuwifiaddrv6", "zuwifi", "zuwifinatt",
    "zuwifien", "zusbp", "zuespflush", "zuhplmn", "zuoplmn", "zuepdgidtfr", "zuepdgidtfrem",
    "zuselectinfo", "zuselectinfoem", "zunwstate", "zuquerypcscf", "zurtimerget", "zurtimerset",
    "zustatusget", "zuimscfg", "zureset"};

// Parameter kinds per type: u unsigned, i signed, h 16-bit, f flag, t text,
// c list count (the entries follow the second count), w whole text,
// v the attach variant; "" reads nothing.
const char *const kKinds[] = {
    /* 0 */ "utuuu", "utuu", "utucc", "utucc", "utuu", "uuuthth", "utu", "w", "w", "w",
    /* 10 */ "w", "v", "v", "utuu", "ututuuuu", "ututuuuutt", "utuu", "uu", "ttt", "uuuuttu",
    /* 20 */ "uuuu", "uucc", "uucc", "uucc", "uuu", "uuuuthth", "uuu", "uuu", "w", "w",
    /* 30 */ "w", "w", "ut", "utt", "utt", "ut", "ut", "ut", "ut", "ut",
    /* 40 */ "ut", "uttttu", "ut", "ut", "ut", "ut", "ut", "uttttt", "uuththu", "ufu",
    /* 50 */ "uutt", "uu", "ut", "ut", "uut", "uut", "uut", "uut", "uftff", "uu",
    /* 60 */ "utu", "utuu", "u", "uffffff", "", "utuu", "utuu", "utuu", "uuu", "",
    /* 70 */ "", "", "", "", "", "", "", "", "", "",
    /* 80 */ "", "", "", "utt", "uti", "uuut", "uu", "uu", "uu", "uu",
    /* 90 */ "uu", "uu", "uu", "uu", "uu", "uu", "uu", "uu", "uu", "uuu",
    /* 100 */ "uu", "uu", "uuu", "uu", "uu", "uu", "uu", "uu", "uu", "uu",
    /* 110 */ "uucc", "utui", "utuu", "uu", "", ""};
static_assert(sizeof kKinds / sizeof kKinds[0] == 116);

// Works inside the token: "ims" in quotes becomes ims by stepping past the opening quote and
// ending at the last one of the same kind. Without a closing quote the rest of the token is kept.
char *strip_quotes(char *token) {
  while (*token == ' ') ++token;
  if (*token == '"' || *token == '\'') {
    ++token;
    char *end = strrchr(token, token[-1]);
    if (end) *end = '\0';
  }
  return token;
}

// Walks the comma-separated tokens of a parameter copy with strtok_r.
struct Reader {
  PlainMsg *msg;
  char *params;
  char *save = nullptr;
  int numbers = 0;
  int texts = 0;
  int counts = 0;

  char *next() {
    // strtok_r takes the string on the first call only and continues from save after that.
    char *token = strtok_r(params, ",", &save);
    params = nullptr;
    return token;
  }

  // Reads the fields named by kinds; false once the tokens run out.
  bool read(const char *kinds) {
    for (const char *kind = kinds; *kind; ++kind) {
      char *token = next();
      if (!token) return false;
      switch (*kind) {
        case 'u':
          sscanf(token, "%u", &msg->number[numbers++]);
          break;
        case 'f':
          sscanf(token, "%u", &msg->number[numbers]);
          msg->number[numbers] = msg->number[numbers] != 0;
          ++numbers;
          break;
        // A negative value is stored as its bit pattern, so it must be read back as int.
        case 'i':
          sscanf(token, "%d", reinterpret_cast<int *>(&msg->number[numbers++]));
          break;
        case 'h': {
          unsigned short value = 0;
          sscanf(token, "%hu", &value);
          msg->number[numbers++] = value;
          break;
        }
        case 't':
          msg->text[texts++] = strip_quotes(token);
          break;
        case 'c':
          sscanf(token, "%u", &msg->count[counts++]);
          break;
      }
    }
    return true;
  }

  // Takes the entries that follow both counts, list 0 before list 1, at most ten each because that
  // is the array size. count keeps the number from the line, which can exceed the entries filled.
  void read_lists() {
    for (int list = 0; list < counts; ++list) {
      uint32_t n = msg->count[list] < 10 ? msg->count[list] : 10;
      for (uint32_t i = 0; i < n; ++i) {
        char *token = next();
        if (!token) return;
        msg->list[list][i] = strip_quotes(token);
      }
    }
  }
};

}  // namespace

PlainMsg *plain_parse(const char *line) {
  if (!line) return nullptr;
  int type = -1;
  size_t keyword_len = 0;
  if (line[0] == '+') {
    for (int entry = 0; entry <= 13 && type < 0; ++entry) {
      size_t n = strlen(kKeywords[entry]);
      if (strncmp(line + 1, kKeywords[entry], n) == 0 && line[1 + n] == ':') {
        type = entry;
        keyword_len = n + 2;
      }
    }
  } else {
    for (int entry = 11; entry <= 61 && type < 0; ++entry) {
      size_t n = strlen(kKeywords[entry]);
      if (strncmp(line, kKeywords[entry], n) != 0) continue;
      // Matching letters are not enough: zuwifinatt= also matches zuwifi, but the next character
      // is n, so type stays negative and the following entry sets type 48 (45 + 3) and keyword_len
      // 11.
      if (line[n] == ':') type = entry + 54;
      if (line[n] == '=') type = entry + 3;
      keyword_len = n + 1;
    }
  }
  if (type < 0) return nullptr;

  PlainMsg *msg = static_cast<PlainMsg *>(calloc(1, sizeof(PlainMsg)));
  if (!msg) return nullptr;
  msg->type = static_cast<uint32_t>(type);
  char prefix[256];
  snprintf(prefix, sizeof prefix, "%.*s", static_cast<int>(keyword_len), line);
  msg->prefix = strdup(prefix);
  msg->params = strdup(line + keyword_len);
  if (!msg->params) return msg;

  const char *kinds = kKinds[type];
  // Whole text keeps its commas and quotes; text[0] is params itself.
  if (kinds[0] == 'w') {
    msg->text[0] = msg->params;
    return msg;
  }
  Reader reader{msg, msg->params};
  if (kinds[0] == 'v') {
    // number[2] is the fourth field, since the second one is a text, and it picks the variant. The
    // second read goes on at the next token and the next free slots.
    if (reader.read("utuu")) reader.read(msg->number[2] ? "ui" : "tttuu");
    return msg;
  }
  if (reader.read(kinds)) reader.read_lists();
  return msg;
}

// The text and list entries are not freed singly, as they lie inside params.
void plain_free(PlainMsg *msg) {
  if (!msg) return;
  free(msg->prefix);
  free(msg->params);
  free(msg);
}

}  // namespace zu::bench
