// A capture's rows are written while it is read, before its ID (the hash
// of all its bytes) is known: each row carries a stand-in of the ID's width
// at the same place, which stamp_id overwrites in place once the table's
// file is complete.
#pragma once

#include <string>
#include <string_view>

namespace zu::tool::exporting {

// What the rows carry until the ID is known.
inline constexpr std::string_view kIdStandIn = "................";

// Writes id over the stand-in of every row of the table file at path.
// False (errno says why) when the file could not be rewritten.
bool stamp_id(const std::string &path, std::string_view id);

}  // namespace zu::tool::exporting
