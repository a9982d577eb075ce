// Where a paged output (the diagram, the HTML report) writes its pages:
// a maker of page files that the caller gives, so that the output is
// written to files by the command and to memory by a test.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>
#include <utility>

namespace zu::tool {

class PageFiles {
 public:
  virtual ~PageFiles() = default;
  // The path of page (from 0), as messages name it; its last part is the
  // name that the other pages link to it by.
  virtual std::string path(size_t page) const = 0;
  // Opens page as fopen does with mode ("w" or "a"); null, with errno set,
  // when it cannot. The caller closes it.
  virtual std::FILE *open(size_t page, const char *mode) = 0;
};

// The last part of path: the file's name without its folders.
std::string base_name(std::string_view path);

// The file of page (from 0) of the output named path: path itself for the
// first, then "NAME-2.svg", "NAME-3.svg"... next to it.
std::string page_path(const std::string &path, size_t page);

// The pages as files: the first at the path given, the others numbered
// next to it (page_path).
class FilePages : public PageFiles {
 public:
  explicit FilePages(std::string path) : path_(std::move(path)) {}
  std::string path(size_t page) const override { return page_path(path_, page); }
  std::FILE *open(size_t page, const char *mode) override { return std::fopen(path(page).c_str(), mode); }

 private:
  std::string path_;
};

}  // namespace zu::tool
