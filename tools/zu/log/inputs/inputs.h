// zu log's FILE arguments as the captures it reads. A plain file is one
// capture; a gzip is read as the text it holds; a folder is every regular
// file in it, recursively, in name order; a zip is its entries, each one
// capture named "ARCHIVE:ENTRY" (a bug report's report first: the entry
// main_entry.txt names). Files that one rotation wrote ("NAME", "NAME.1",
// "NAME.2" of logcat -r, or "NAME", "NAME.001" of logpersist) are one
// capture, read oldest first: the highest number first, the unnumbered
// name last. The members of folders and zips are read only when their
// first bytes are text, and show in the outputs only when something is
// found in them.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zu::tool {

enum class SourceKind { kStandardInput, kText, kGzip, kZip };

// One file of a capture, as found when the arguments are planned.
struct Source {
  std::string path;  // as given, or joined to its folder's; "-" for standard input
  SourceKind kind = SourceKind::kText;
  bool member = false;  // of a folder: read only when text
  size_t input = 0;     // in Plan::inputs
};

// What one reader reads, file after file: pairing and clocks carry on
// from each file to the next.
using Capture = std::vector<Source>;

// The groups of paths, each a rotated set (oldest first) or a path alone,
// in the order of their first path in paths.
std::vector<std::vector<std::string>> rotated_sets(const std::vector<std::string> &paths);

// The captures of the arguments; the inputs that what was found is told
// of, by name: each folder, zip, file or rotated set given (all of them one
// with one_device); and whether every folder could be listed (what could
// not is said on err).
struct Plan {
  std::vector<Capture> captures;
  std::vector<std::string> inputs;
  bool listed = true;
};

// The captures of the FILE arguments (standard input when none), in order.
// With one_device, all of them are one capture in the order given (each
// rotated set oldest first); a zip's entries stay captures of their own.
Plan plan_captures(const std::vector<std::string> &arguments, bool one_device, std::FILE *err);

// Whether the records of the captures name more than one file.
bool names_several_files(const std::vector<Capture> &captures);

}  // namespace zu::tool
