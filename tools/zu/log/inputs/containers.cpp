#include "containers.h"

#include <archive.h>
#include <archive_entry.h>

#include <cstdint>

namespace zu::tool {
namespace {

constexpr size_t kBlockBytes = 1 << 16;

struct archive *new_reader(ContainerKind kind) {
  struct archive *reader = archive_read_new();
  if (reader == nullptr) return nullptr;
  if (kind == ContainerKind::kZip) {
    archive_read_support_format_zip(reader);
  } else {
    archive_read_support_filter_gzip(reader);
    archive_read_support_format_raw(reader);
    // The raw reader does not take a gzip of no bytes: this one does.
    archive_read_support_format_empty(reader);
  }
  return reader;
}

}  // namespace

Archive::Archive(ContainerKind kind, const std::string &path) : kind_(kind), archive_(new_reader(kind)) {
  if (archive_ == nullptr) {
    error_ = "out of memory";
  } else if (archive_read_open_filename(archive_, path.c_str(), kBlockBytes) != ARCHIVE_OK) {
    fail();
  }
}

Archive::Archive(ContainerKind kind, std::string_view bytes) : kind_(kind), archive_(new_reader(kind)) {
  if (archive_ == nullptr) {
    error_ = "out of memory";
  } else if (archive_read_open_memory(archive_, bytes.data(), bytes.size()) != ARCHIVE_OK) {
    fail();
  }
}

Archive::~Archive() {
  if (archive_ != nullptr) archive_read_free(archive_);
}

void Archive::fail() {
  const char *why = archive_error_string(archive_);
  error_ = why != nullptr ? why : "not a readable " + std::string(kind_ == ContainerKind::kZip ? "zip" : "gzip");
}

bool Archive::next_member() {
  if (!error_.empty()) return false;
  for (;;) {
    struct archive_entry *entry = nullptr;
    int status = archive_read_next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) return false;
    if (status < ARCHIVE_WARN) {
      fail();
      return false;
    }
    // The raw reader of a gzip gives its one member no type.
    if (kind_ == ContainerKind::kGzip) {
      member_.clear();
      return true;
    }
    if (archive_entry_filetype(entry) != AE_IFREG) continue;
    const char *name = archive_entry_pathname_utf8(entry);
    if (name == nullptr) name = archive_entry_pathname(entry);
    member_ = name != nullptr ? name : "";
    return true;
  }
}

bool Archive::next_block(std::string_view &block) {
  if (!error_.empty()) return false;
  const void *data = nullptr;
  size_t size = 0;
  int64_t offset = 0;
  int status = archive_read_data_block(archive_, &data, &size, &offset);
  if (status == ARCHIVE_EOF) return false;
  if (status < ARCHIVE_WARN) {
    fail();
    return false;
  }
  block = std::string_view(static_cast<const char *>(data), size);
  return true;
}

}  // namespace zu::tool
