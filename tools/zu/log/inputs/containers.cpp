/*
 * Reads zip and gzip containers member by member through libarchive, whose functions are looked up
 * at run time into one table shared by the whole process. Constructing an Archive makes a reader
 * for its kind and opens the source; next_member then moves to a member and next_block hands out
 * its bytes. The first failure is kept in error_ and ends the reading: from then on both calls
 * return false without touching the library, which may not even be loaded.
 */
#include "containers.h"

#include <archive.h>
#include <archive_entry.h>
#include <dlfcn.h>

#include <cstdint>
#include <string>

namespace zu::tool {
namespace {

// How much of the container file libarchive reads at a time, 65536 bytes; the blocks that
// next_block hands out have sizes of libarchive's choosing.
constexpr size_t kBlockBytes = 1 << 16;

// libarchive, loaded when the first container is opened: most runs read
// plain text, and the library with its own (compression, XML, ICU) costs a
// start-up of several milliseconds.
struct ArchiveLibrary {
  // Inside decltype the functions are only named, not used, so the fields take their exact
  // signatures from the headers without linking to the library.
  decltype(&archive_read_new) read_new;
  decltype(&archive_read_support_format_zip) support_format_zip;
  decltype(&archive_read_support_filter_gzip) support_filter_gzip;
  decltype(&archive_read_support_format_raw) support_format_raw;
  decltype(&archive_read_support_format_empty) support_format_empty;
  decltype(&archive_read_open_filename) open_filename;
  decltype(&archive_read_open_memory) open_memory;
  decltype(&archive_read_free) free;
  decltype(&archive_error_string) error_string;
  decltype(&archive_read_next_header) next_header;
  decltype(&archive_read_data_block) data_block;
  decltype(&archive_entry_filetype) entry_filetype;
  decltype(&archive_entry_pathname_utf8) entry_pathname_utf8;
  decltype(&archive_entry_pathname) entry_pathname;
};

// Each function of the library, by name; false when one is missing.
template <typename Function>
bool find(void *handle, const char *name, Function &function) {
  function = reinterpret_cast<Function>(dlsym(handle, name));
  return function != nullptr;
}

struct Loaded {
  ArchiveLibrary functions{};
  std::string failure;  // why the library could not be loaded; empty once it was
};

// The handle is left open, since the pointers found through it are called until the process ends.
Loaded load() {
  Loaded loaded;
  void *handle = dlopen(ZU_LIBARCHIVE_SONAME, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char *error = dlerror();
    loaded.failure = error != nullptr ? error : "cannot load " ZU_LIBARCHIVE_SONAME;
    return loaded;
  }
  ArchiveLibrary &f = loaded.functions;
  // The chain stops at the first function missing and leaves the later pointers null, so failure
  // must be set before anyone calls through the table.
  bool all = find(handle, "archive_read_new", f.read_new) &&
             find(handle, "archive_read_support_format_zip", f.support_format_zip) &&
             find(handle, "archive_read_support_filter_gzip", f.support_filter_gzip) &&
             find(handle, "archive_read_support_format_raw", f.support_format_raw) &&
             find(handle, "archive_read_support_format_empty", f.support_format_empty) &&
             find(handle, "archive_read_open_filename", f.open_filename) &&
             find(handle, "archive_read_open_memory", f.open_memory) && find(handle, "archive_read_free", f.free) &&
             find(handle, "archive_error_string", f.error_string) &&
             find(handle, "archive_read_next_header", f.next_header) &&
             find(handle, "archive_read_data_block", f.data_block) &&
             find(handle, "archive_entry_filetype", f.entry_filetype) &&
             find(handle, "archive_entry_pathname_utf8", f.entry_pathname_utf8) &&
             find(handle, "archive_entry_pathname", f.entry_pathname);
  if (!all) loaded.failure = ZU_LIBARCHIVE_SONAME " lacks a function that zu log reads containers with";
  return loaded;
}

// The library, loaded by the first call.
const Loaded &library() {
  // Initialised once, even with several threads calling; a failed load is kept too and not tried
  // again.
  static const Loaded loaded = load();
  return loaded;
}

const ArchiveLibrary &functions() { return library().functions; }

struct archive *new_reader(ContainerKind kind) {
  const ArchiveLibrary &library = functions();
  struct archive *reader = library.read_new();
  if (reader == nullptr) return nullptr;
  if (kind == ContainerKind::kZip) {
    library.support_format_zip(reader);
  } else {
    // The filter unpacks the gzip and the raw format passes the result on as a single member,
    // whatever it holds.
    library.support_filter_gzip(reader);
    library.support_format_raw(reader);
    // The raw reader does not take a gzip of no bytes: this one does.
    library.support_format_empty(reader);
  }
  return reader;
}

}  // namespace

Archive::Archive(ContainerKind kind, const std::string &path) : kind_(kind) {
  if (start() && functions().open_filename(archive_, path.c_str(), kBlockBytes) != ARCHIVE_OK) fail();
}

// libarchive reads from the bytes in place, so they must outlive this Archive.
Archive::Archive(ContainerKind kind, std::string_view bytes) : kind_(kind) {
  if (start() && functions().open_memory(archive_, bytes.data(), bytes.size()) != ARCHIVE_OK) fail();
}

// Without a loaded library archive_ is still null, and the pointer to free may be null as well.
Archive::~Archive() {
  if (archive_ != nullptr) functions().free(archive_);
}

bool Archive::start() {
  if (!library().failure.empty()) {
    error_ = library().failure;
    return false;
  }
  archive_ = new_reader(kind_);
  if (archive_ == nullptr) error_ = "out of memory";
  return archive_ != nullptr;
}

void Archive::fail() {
  const char *why = functions().error_string(archive_);
  error_ = why != nullptr ? why : "not a readable " + std::string(kind_ == ContainerKind::kZip ? "zip" : "gzip");
}

bool Archive::next_member() {
  if (!error_.empty()) return false;
  for (;;) {
    struct archive_entry *entry = nullptr;
    int status = functions().next_header(archive_, &entry);
    if (status == ARCHIVE_EOF) return false;
    // ARCHIVE_WARN is -20: a header with a mere warning is still used, while ARCHIVE_FAILED (-25)
    // and ARCHIVE_FATAL (-30) end the reading.
    if (status < ARCHIVE_WARN) {
      fail();
      return false;
    }
    // The raw reader of a gzip gives its one member no type.
    if (kind_ == ContainerKind::kGzip) {
      member_.clear();
      return true;
    }
    if (functions().entry_filetype(entry) != AE_IFREG) continue;
    const char *name = functions().entry_pathname_utf8(entry);
    // The UTF-8 form is null when the stored name cannot be converted; the name as stored is taken
    // then.
    if (name == nullptr) name = functions().entry_pathname(entry);
    member_ = name != nullptr ? name : "";
    return true;
  }
}

bool Archive::next_block(std::string_view &block) {
  if (!error_.empty()) return false;
  const void *data = nullptr;
  size_t size = 0;
  int64_t offset = 0;
  int status = functions().data_block(archive_, &data, &size, &offset);
  if (status == ARCHIVE_EOF) return false;
  if (status < ARCHIVE_WARN) {
    fail();
    return false;
  }
  // The view points into libarchive's own buffer, which the next call on the reader may reuse.
  block = std::string_view(static_cast<const char *>(data), size);
  return true;
}

}  // namespace zu::tool
