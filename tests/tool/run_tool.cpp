#include "run_tool.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

extern char **environ;

namespace zu::test {
namespace {

// A temporary file, removed again when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string &content = "") {
    std::string name = (std::filesystem::temp_directory_path() / "zu_tool_test.XXXXXX").string();
    int fd = mkstemp(name.data());
    path_ = name;
    if (fd >= 0) {
      if (!content.empty() && write(fd, content.data(), content.size()) < 0) path_.clear();
      close(fd);
    }
  }
  ~TempFile() { unlink(path_.c_str()); }
  TempFile(const TempFile &) = delete;
  TempFile &operator=(const TempFile &) = delete;

  const std::string &path() const { return path_; }
  std::string content() const {
    std::ifstream in(path_, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

 private:
  std::string path_;
};

// Reads from fd up to the first line feed, or to the end; closes fd.
std::string read_first_line(int fd) {
  std::string line;
  char c;
  while (read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  close(fd);
  return line;
}

ToolRun spawn(const std::string &program, bool search_path, const std::vector<std::string> &args,
              const std::string &input, Stdout stdout_to) {
  TempFile in(input), out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, in.path().c_str(), O_RDONLY, 0);
  int pipe_fds[2] = {-1, -1};
  switch (stdout_to) {
    case Stdout::kCaptured:
    case Stdout::kCapturedWithErr:
      posix_spawn_file_actions_addopen(&actions, 1, out.path().c_str(), O_WRONLY | O_TRUNC, 0);
      break;
    case Stdout::kFull: posix_spawn_file_actions_addopen(&actions, 1, "/dev/full", O_WRONLY, 0); break;
    case Stdout::kClosedPipe:
    case Stdout::kFirstLine:
      if (pipe2(pipe_fds, O_CLOEXEC) != 0) return {-1, "", "cannot make a pipe"};
      posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
      if (stdout_to == Stdout::kClosedPipe) close(pipe_fds[0]);
      break;
  }
  if (stdout_to == Stdout::kCapturedWithErr) {
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);
  }
  std::vector<std::string> words{program};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid;
  int spawned = search_path ? posix_spawnp(&pid, program.c_str(), &actions, nullptr, argv.data(), environ)
                            : posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  std::string first_line;
  if (stdout_to == Stdout::kFirstLine) first_line = read_first_line(pipe_fds[0]);
  if (spawned != 0) return {-1, "", "cannot start " + program};
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  std::string captured = stdout_to == Stdout::kFirstLine ? first_line : out.content();
  return {status, captured, stdout_to == Stdout::kCapturedWithErr ? "" : err.content()};
}

}  // namespace

ToolRun run_tool(const std::vector<std::string> &args, const std::string &input, Stdout out) {
  return spawn(ZU_TOOL_PATH, false, args, input, out);
}

ToolRun run_program(const std::string &program, const std::vector<std::string> &args) {
  return spawn(program, true, args, "", Stdout::kCaptured);
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zu::test
