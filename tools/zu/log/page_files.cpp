/*
 * Gives names to files: the last part of a path, and a numbered path for each later page.
 */
#include "page_files.h"

namespace zu::tool {

std::string base_name(std::string_view path) {
  const size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

std::string page_path(const std::string &path, size_t page) {
  if (page == 0) return path;
  const size_t slash = path.rfind('/');
  size_t dot = path.rfind('.');
  // A dot in a folder's name, or one that opens the file's name, starts no extension. Without a
  // slash, npos + 1 wraps to 0, so page 1 of ".svg" is ".svg-2".
  if (dot == std::string::npos || (slash != std::string::npos && dot < slash) || dot == slash + 1) dot = path.size();
  return path.substr(0, dot) + "-" + std::to_string(page + 1) + path.substr(dot);
}

}  // namespace zu::tool
