#include "inputs.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>

#include "containers.h"

namespace zu::tool {
namespace fs = std::filesystem;
namespace {

// The number a rotated file's name ends with (".1" of logcat -r, ".001" of
// logpersist), and the name without it; none for a name without one.
std::optional<unsigned long> rotation_number(std::string_view path, std::string_view &base) {
  base = path;
  size_t dot = path.rfind('.');
  if (dot == std::string_view::npos || dot + 1 == path.size() || path.find('/', dot) != std::string_view::npos)
    return std::nullopt;
  unsigned long number = 0;
  for (char c : path.substr(dot + 1)) {
    if (c < '0' || c > '9') return std::nullopt;
    number = number * 10 + static_cast<unsigned long>(c - '0');
  }
  base = path.substr(0, dot);
  return number;
}

// The kind of the file at path by its first bytes: a file that cannot be
// opened is text here, and its reading says why it could not be read.
SourceKind kind_of(const std::string &path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return SourceKind::kText;
  char magic[4];
  ssize_t got = pread(fd, magic, sizeof magic, 0);
  close(fd);
  std::optional<ContainerKind> kind =
      container_kind(std::string_view(magic, got > 0 ? static_cast<size_t>(got) : 0));
  if (!kind) return SourceKind::kText;
  return *kind == ContainerKind::kZip ? SourceKind::kZip : SourceKind::kGzip;
}

class Planner {
 public:
  Planner(bool one_device, std::FILE *err) : one_device_(one_device), err_(err) {}

  // Files and folders of one list (the arguments, or a folder's members,
  // in name order): each file or rotated set a capture, each folder its
  // members in its place.
  void add(const std::vector<std::string> &paths, bool members, size_t input = 0) {
    std::vector<std::string> files;
    for (const std::string &path : paths) {
      if (!is_folder(path)) files.push_back(path);
    }
    std::vector<std::vector<std::string>> sets = rotated_sets(files);
    std::vector<bool> added(sets.size());
    for (const std::string &path : paths) {
      if (is_folder(path)) {
        add_folder(path, members ? input : new_input(path));
        continue;
      }
      for (size_t set = 0; set < sets.size(); ++set) {
        if (added[set] || std::find(sets[set].begin(), sets[set].end(), path) == sets[set].end()) continue;
        added[set] = true;
        size_t at = members ? input : new_input(path);
        Capture capture;
        for (const std::string &file : sets[set]) capture.push_back({file, kind_of(file), members, at});
        add_capture(std::move(capture));
      }
    }
  }

  Plan take() { return std::move(plan_); }

  static constexpr const char *kOneDevice = "the files of one device";

 private:
  static bool is_folder(const std::string &path) {
    std::error_code error;
    return fs::is_directory(path, error);
  }

  void add_folder(const std::string &folder, size_t input) {
    std::vector<std::string> members;
    std::error_code error;
    for (fs::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
      // Regular files and folders, following links to files but not to
      // folders, which could lead round in a circle.
      std::error_code ignored;
      bool folder_member = it->is_directory(ignored) && !it->is_symlink(ignored);
      if (folder_member || it->is_regular_file(ignored)) members.push_back((fs::path(folder) / it->path().filename()).string());
    }
    if (error) {
      std::fprintf(err_, "zu log: %s: %s\n", folder.c_str(), error.message().c_str());
      plan_.listed = false;
      return;
    }
    std::sort(members.begin(), members.end());
    add(members, true, input);
  }

  size_t new_input(const std::string &name) {
    if (one_device_ && !plan_.inputs.empty()) return 0;
    plan_.inputs.push_back(one_device_ ? kOneDevice : name);
    return plan_.inputs.size() - 1;
  }

  void add_capture(Capture capture) {
    if (one_device_ && !plan_.captures.empty()) {
      plan_.captures.front().insert(plan_.captures.front().end(), capture.begin(), capture.end());
    } else {
      plan_.captures.push_back(std::move(capture));
    }
  }

  bool one_device_;
  std::FILE *err_;
  Plan plan_;
};

}  // namespace

std::vector<std::vector<std::string>> rotated_sets(const std::vector<std::string> &paths) {
  std::vector<std::vector<std::string>> sets;
  std::vector<std::string_view> bases;
  for (const std::string &path : paths) {
    std::string_view base;
    rotation_number(path, base);
    auto known = std::find(bases.begin(), bases.end(), base);
    if (known != bases.end()) {
      sets[known - bases.begin()].push_back(path);
      continue;
    }
    bases.push_back(base);
    sets.push_back({path});
  }
  // Oldest first: the highest number first, the name without one last.
  for (std::vector<std::string> &set : sets) {
    std::stable_sort(set.begin(), set.end(), [](const std::string &a, const std::string &b) {
      std::string_view base;
      std::optional<unsigned long> first = rotation_number(a, base), second = rotation_number(b, base);
      return first.has_value() && (!second.has_value() || *first > *second);
    });
  }
  return sets;
}

Plan plan_captures(const std::vector<std::string> &arguments, bool one_device, std::FILE *err) {
  Planner planner(one_device, err);
  if (arguments.empty()) {
    Plan plan;
    plan.captures.push_back({{"-", SourceKind::kStandardInput, false, 0}});
    plan.inputs.push_back("-");
    return plan;
  }
  planner.add(arguments, false);
  return planner.take();
}

bool names_several_files(const std::vector<Capture> &captures) {
  size_t files = 0;
  for (const Capture &capture : captures) {
    for (const Source &source : capture) {
      if (source.kind == SourceKind::kZip) return true;
      ++files;
    }
  }
  return files > 1;
}

}  // namespace zu::tool
