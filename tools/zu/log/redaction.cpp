/*
 * Loads a key from a file and rewrites messages on their way to the next sink. For a decoded
 * message, the codec's table says which fields to hide; their values are replaced in a shallow
 * copy of the record, a new line is built from that copy, and the line is parsed again for the
 * record handed on. The map from value to token is shared by messages and notices, so a notice can
 * only be redacted for values that earlier messages put there.
 */
#include "redaction.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "hex.h"
#include "msg/layout.h"

namespace zu::tool {
namespace {

constexpr size_t kMinKeyBytes = 16;
constexpr size_t kTokenBytes = 16;
constexpr size_t kMaxKeyBytes = 4096;

using logread::LogMessage;
using msg::Field;
using msg::Kind;
using TextList = char *[ZU_MSG_LIST_MAX];

// Whether the masked form shows value of a Hidden or HiddenStored text as
// hidden: the same rule as the masked printer's.
bool hides_text(const Field &field, const char *value, bool in_tail) {
  // A null text has nothing to hide. In the tail, or with HiddenStored, even an empty text counts
  // as hidden; with Hidden alone, only one with content does.
  if (value == nullptr) return false;
  if (in_tail || field.mask == msg::Mask::HiddenStored) return true;
  return field.mask == msg::Mask::Hidden && value[0] != '\0';
}

// message with another line, record and hidden fields; the views of the
// rest are message's.
LogMessage with_line(const LogMessage &message, std::string_view line, msg_ptr record,
                     std::vector<const char *> hidden) {
  // Copied member by member around the new line, record and hidden list. A member added to
  // LogMessage must be copied here too, or redacted messages lose it.
  LogMessage copy;
  static_cast<logread::LogPlace &>(copy) = message;
  copy.pid = message.pid;
  copy.tid = message.tid;
  copy.process = message.process;
  copy.kind = message.kind;
  copy.channel = message.channel;
  copy.direction = message.direction;
  copy.ambiguous = message.ambiguous;
  copy.line = line;
  copy.masked = message.masked;
  copy.cut = message.cut;
  copy.failed = message.failed;
  copy.failure = message.failure;
  copy.attempts = message.attempts;
  copy.record = std::move(record);
  copy.hidden = std::move(hidden);
  return copy;
}

}  // namespace

std::optional<RedactionKey> RedactionKey::read(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    std::fprintf(stderr, "zu log: %s: %s\n", path.c_str(), std::strerror(errno));
    return std::nullopt;
  }
  std::string bytes;
  char buffer[512];
  ssize_t got = 0;
  // A file of exactly 4096 bytes is read once more to find its end, while a longer one stops the
  // loop as soon as it passes the limit, with at most 4608 bytes held. An interrupted read is
  // tried again.
  while (bytes.size() <= kMaxKeyBytes && ((got = ::read(fd, buffer, sizeof buffer)) > 0 || (got < 0 && errno == EINTR)))
    if (got > 0) bytes.append(buffer, static_cast<size_t>(got));
  // Kept now, as close may change errno.
  const int read_error = got < 0 ? errno : 0;
  close(fd);
  if (read_error != 0) {
    std::fprintf(stderr, "zu log: %s: %s\n", path.c_str(), std::strerror(read_error));
    return std::nullopt;
  }
  if (bytes.size() < kMinKeyBytes || bytes.size() > kMaxKeyBytes) {
    std::fprintf(stderr, "zu log: %s: a key of %zu to %zu bytes is needed\n", path.c_str(), kMinKeyBytes,
                 kMaxKeyBytes);
    return std::nullopt;
  }
  return RedactionKey(std::move(bytes));
}

// SHA-256 gives 32 bytes, of which the first 16 are kept, so a token is "h:" and 32 hex digits.
std::string RedactionKey::token(std::string_view value) const {
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  HMAC(EVP_sha256(), bytes_.data(), static_cast<int>(bytes_.size()), reinterpret_cast<const unsigned char *>(value.data()),
       value.size(), digest, &size);
  return "h:" + hex(digest, kTokenBytes);
}

// The reference stays good while the map grows, as unordered_map does not move its elements on a
// rehash and nothing here erases them. message relies on this: it holds pointers into several
// tokens at once.
const std::string &RedactingSink::token_of(std::string_view value) {
  auto found = tokens_.find(std::string(value));
  if (found != tokens_.end()) return found->second;
  return tokens_.emplace(std::string(value), key_.token(value)).first->second;
}

void RedactingSink::message(const LogMessage &message) {
  if (message.masked) return ForwardingSink::message(message);
  if (!message.record) {
    // The whole line goes into tokens_ as a value, like a field's text. line_ holds the token
    // because the message handed on only views its text.
    line_ = token_of(message.line);
    return ForwardingSink::message(with_line(message, line_, nullptr, {}));
  }
  const zu_msg &record = *message.record;
  if (record.type >= msg::kTypeCount) return ForwardingSink::message(message);
  const msg::Layout &layout = msg::kLayouts[record.type];
  const msg::MaskedForm form = msg::masked_form_of(layout, &record);
  if (!form.masked) return ForwardingSink::message(message);

  // The record with its hidden values replaced; its texts stay the
  // original's (or the tokens), which it does not own.
  zu_msg tokenised = record;
  std::vector<const char *> hidden;
  bool changed = false;
  size_t index = 0;
  for (const Field &field : msg::carried_fields_of(&record)) {
    // index has moved on by the next line, hence index - 1 there. With form.count 2, fields 0 and
    // 1 are before the tail and field 2 is the first in it.
    const bool in_tail = index++ >= form.count;
    if (!form.may_hide(index - 1)) continue;
    switch (field.kind) {
      case Kind::Text:
      case Kind::Whole: {
        char *&text = msg::field_at<char *>(&tokenised, field.offset);
        if (!hides_text(field, text, in_tail)) break;
        // The cast only fits the record's field type; the characters still belong to tokens_.
        text = const_cast<char *>(token_of(text).c_str());
        changed = true;
        break;
      }
      case Kind::List: {
        TextList &entries = msg::field_at<TextList>(&tokenised, field.offset);
        const uint32_t count = std::min<uint32_t>(msg::field_at<uint32_t>(&record, field.count_offset), ZU_MSG_LIST_MAX);
        for (uint32_t i = 0; i < count; ++i) {
          if (entries[i] == nullptr) continue;
          entries[i] = const_cast<char *>(token_of(entries[i]).c_str());
          changed = true;
        }
        break;
      }
      case Kind::U32: msg::field_at<uint32_t>(&tokenised, field.offset) = 0; hidden.push_back(field.name); break;
      case Kind::I32: msg::field_at<int32_t>(&tokenised, field.offset) = 0; hidden.push_back(field.name); break;
      case Kind::U16: msg::field_at<uint16_t>(&tokenised, field.offset) = 0; hidden.push_back(field.name); break;
      case Kind::Flag: msg::field_at<uint8_t>(&tokenised, field.offset) = 0; hidden.push_back(field.name); break;
      case Kind::Pointer: break;
    }
  }
  // Numbers set to 0 are noted in hidden and not in changed, so both must be empty before the
  // message may pass as it came.
  if (!changed && hidden.empty()) return ForwardingSink::message(message);
  // A line as long as the longest a log carries, and the tokens' growth.
  line_.assign(message.line.size() * 3 + 512, '\0');
  // When no line can be built, the whole original line becomes one token and the record is
  // dropped, so the hidden values do not go on.
  if (zu_msg_build(&tokenised, line_.data(), static_cast<unsigned>(line_.size())) != 1) {
    line_ = token_of(message.line);
    return ForwardingSink::message(with_line(message, line_, nullptr, {}));
  }
  // The buffer was filled with NULs to its full size; this trims it to the text built.
  line_.resize(std::strlen(line_.c_str()));
  // tokenised is a local that borrows its texts from message and tokens_, so it cannot be handed
  // over as an owned record. Parsing the new line gives one that owns itself and agrees with that
  // line.
  msg_ptr parsed(zu_msg_parse(line_.c_str()));
  ForwardingSink::message(with_line(message, line_, std::move(parsed), std::move(hidden)));
}

void RedactingSink::notice(const logread::LogNotice &notice) {
  notice_.assign(notice.text);
  for (const auto &[value, token] : tokens_) {
    if (value.size() < 4) continue;  // too short to be told from other text
    for (size_t at; (at = notice_.find(value)) != std::string::npos;) notice_.replace(at, value.size(), token);
  }
  // The copy's text views notice_, which the next notice overwrites.
  logread::LogNotice redacted = notice;
  redacted.text = notice_;
  ForwardingSink::notice(redacted);
}

}  // namespace zu::tool
