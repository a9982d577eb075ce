// The containers captures reach an engineer in: a zip (the bug report that
// adb bugreport writes, a zip of logcat files) and a gzip (logcat.txt.gz),
// read member by member and block by block through libarchive, loaded when
// the first container is opened. A build without libarchive (the
// platform's), or a run where it cannot be loaded, has Archive fail to
// open, saying so.
#pragma once

#include <optional>
#include <string>
#include <string_view>

struct archive;

namespace zu::tool {

enum class ContainerKind { kZip, kGzip };

// The container whose first bytes are these, by its magic number; none for
// anything else (plain text).
inline std::optional<ContainerKind> container_kind(std::string_view first_bytes) {
  if (first_bytes.starts_with("PK\x03\x04") || first_bytes.starts_with("PK\x05\x06")) return ContainerKind::kZip;
  if (first_bytes.starts_with("\x1f\x8b")) return ContainerKind::kGzip;
  return std::nullopt;
}

// One container open for reading. A gzip has one member, named "".
class Archive {
 public:
  // The file at path, or bytes in memory, which stay the caller's.
  Archive(ContainerKind kind, const std::string &path);
  Archive(ContainerKind kind, std::string_view bytes);
  ~Archive();
  Archive(const Archive &) = delete;
  Archive &operator=(const Archive &) = delete;

  // Moves to the next member that is a regular file; false at the end, or
  // on an error (error() then says it).
  bool next_member();
  const std::string &member_name() const { return member_; }
  // The next block of the member's bytes, valid until the next call; false
  // at the member's end or on an error.
  bool next_block(std::string_view &block);
  // Why the container or a member could not be read; empty while nothing failed.
  const std::string &error() const { return error_; }

 private:
  // Makes the reader of kind_; false, with error_ set, when it cannot.
  bool start();
  void fail();

  ContainerKind kind_;
  struct archive *archive_ = nullptr;
  std::string member_;
  std::string error_;
};

}  // namespace zu::tool
