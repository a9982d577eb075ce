// A capture's rows are written while it is read, before its ID (the hash
// of all its bytes) is known: each row carries a stand-in of the ID's width
// at the same place, which stamp_id overwrites in place once the tables'
// files are complete.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zu::tool::exporting {

// What the rows carry until the ID is known.
inline constexpr std::string_view kIdStandIn = "................";

// Bytes of a file that one thread stamps at a time, and the most threads
// that are of use.
inline constexpr size_t kStampStretch = 16 << 20;
inline constexpr unsigned kStampThreads = 8;

// Writes id over the stand-in of every row of the table files at paths,
// on threads threads (the caller's among them) a stretch at a time. False
// (errno says why) when a file could not be rewritten.
bool stamp_id(const std::vector<std::string> &paths, std::string_view id, unsigned threads,
              size_t stretch = kStampStretch);

}  // namespace zu::tool::exporting
