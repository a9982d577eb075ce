#include "run_tool.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace zu::test {
namespace {

// A temporary file, removed again when the object goes.
class TempFile {
 public:
  explicit TempFile(const std::string &content = "") {
    std::string name = (std::filesystem::temp_directory_path() / "zu_tool_test.XXXXXX").string();
    // mkstemp writes the unique name over the X's in place and creates the file.
    int fd = mkstemp(name.data());
    path_ = name;
    if (fd >= 0) {
      if (!content.empty() && write(fd, content.data(), content.size()) < 0) path_.clear();
      close(fd);
    }
  }
  ~TempFile() { unlink(path_.c_str()); }
  // A copy would remove the same file a second time, and too early for the other object.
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
  // One byte at a time, so that nothing beyond the first line is taken from the pipe.
  while (read(fd, &c, 1) == 1) {
    line += c;
    if (c == '\n') break;
  }
  close(fd);
  return line;
}

// Writes the pieces into fd and closes it; stops early when the reader has
// gone. SIGPIPE is blocked on this thread, so that the write fails instead.
void write_pieces(int fd, const std::vector<Piece> &pieces) {
  sigset_t pipe_signal;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, nullptr);
  auto write_all = [fd](std::string_view bytes) {
    // A write may take only part of the bytes; the loop goes on with the rest.
    for (size_t done = 0; done < bytes.size();) {
      ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  };
  bool open = true;
  for (const Piece &piece : pieces) {
    // Repeats per block of about 64 KiB: a text of 100 bytes gives 655. The inner max avoids a
    // division by zero for an empty text, the outer one keeps a longer text at one repeat.
    size_t per_block = std::max<size_t>(1, (1 << 16) / std::max<size_t>(1, piece.text.size()));
    std::string block;
    for (size_t i = 0; i < std::min(per_block, piece.times); ++i) block += piece.text;
    // left counts repeats, not bytes: 1000 repeats at 655 per block are written as 655 and then
    // 345.
    for (size_t left = piece.times; open && left > 0; left -= std::min(left, per_block)) {
      open = write_all(std::string_view(block).substr(0, std::min(left, per_block) * piece.text.size()));
    }
  }
  close(fd);
}

ToolRun spawn(const std::string &program, bool search_path, const std::vector<std::string> &args,
              const std::string &input, Stdout stdout_to, const ToolSetup &setup = {}) {
  TempFile in(input), out, err;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  int in_pipe[2] = {-1, -1};
  // Pieces come before stdin_path, and that before input.
  if (!setup.pieces.empty()) {
    if (pipe2(in_pipe, O_CLOEXEC) != 0) return {-1, "", "cannot make a pipe"};
    posix_spawn_file_actions_adddup2(&actions, in_pipe[0], 0);
  } else {
    const std::string &path = setup.stdin_path.empty() ? in.path() : setup.stdin_path;
    posix_spawn_file_actions_addopen(&actions, 0, path.c_str(), setup.stdin_flags, 0);
  }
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
    // The actions run in the order added, so descriptor 1 is the file by now. Sharing it shares
    // the offset; opened twice, the two streams would overwrite each other.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
  } else {
    posix_spawn_file_actions_addopen(&actions, 2, err.path().c_str(), O_WRONLY | O_TRUNC, 0);
  }
  // A limit goes through the shell, which sets it and becomes the program.
  std::vector<std::string> words{program};
  // exec keeps the process id, so the status and memory measured below are the program's.
  if (setup.address_space_kib > 0) {
    words = {"/bin/sh", "-c", "ulimit -v " + std::to_string(setup.address_space_kib) + " && exec \"$0\" \"$@\"",
             program};
  }
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);

  pid_t pid;
  int spawned = search_path ? posix_spawnp(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ)
                            : posix_spawn(&pid, words[0].c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // Otherwise read_first_line would wait forever on a child that ends without a line feed.
  if (pipe_fds[1] >= 0) close(pipe_fds[1]);
  std::thread writer;
  if (in_pipe[0] >= 0) {
    // Otherwise the writer would block on a full pipe, instead of failing, when the child stops
    // reading.
    close(in_pipe[0]);
    // The thread owns and closes in_pipe[1]. It refers to setup, so it must be joined before this
    // function returns.
    writer = std::thread(write_pieces, in_pipe[1], std::cref(setup.pieces));
  }
  std::string first_line;
  // Before the wait, since the child may be blocked on the full pipe until the reader closes it.
  if (stdout_to == Stdout::kFirstLine) first_line = read_first_line(pipe_fds[0]);
  int wait_status = 0;
  rusage usage{};
  // wait4 gives the usage of this child alone.
  if (spawned == 0) wait4(pid, &wait_status, 0, &usage);
  // Also needed when the spawn failed: destroying a joinable thread ends the whole program.
  if (writer.joinable()) writer.join();
  if (spawned != 0) return {-1, "", "cannot start " + program};
  int status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  std::string captured = stdout_to == Stdout::kFirstLine ? first_line : out.content();
  return {status, captured, stdout_to == Stdout::kCapturedWithErr ? "" : err.content(), usage.ru_maxrss};
}

}  // namespace

ToolRun run_tool(const std::vector<std::string> &args, const std::string &input, Stdout out) {
  return spawn(ZU_TOOL_PATH, false, args, input, out);
}

ToolRun run_tool(const std::vector<std::string> &args, const ToolSetup &setup, Stdout out) {
  // The input is empty here, so without pieces or a path in setup the child reads an empty file.
  return spawn(ZU_TOOL_PATH, false, args, "", out, setup);
}

ToolRun run_program(const std::string &program, const std::vector<std::string> &args) {
  return spawn(program, true, args, "", Stdout::kCaptured);
}

pid_t start_tool(const std::vector<std::string> &args, int stdin_fd, int stdout_fd, bool stderr_too) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, stdin_fd, 0);
  posix_spawn_file_actions_adddup2(&actions, stdout_fd, 1);
  if (stderr_too) posix_spawn_file_actions_adddup2(&actions, stdout_fd, 2);
  std::vector<std::string> words{ZU_TOOL_PATH};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char *> argv;
  for (std::string &word : words) argv.push_back(word.data());
  argv.push_back(nullptr);
  pid_t pid;
  bool started = posix_spawn(&pid, ZU_TOOL_PATH, &actions, nullptr, argv.data(), environ) == 0;
  posix_spawn_file_actions_destroy(&actions);
  return started ? pid : -1;
}

LiveRun::LiveRun(const std::vector<std::string> &args, Output output) {
  int in[2], out[2];
  if (pipe2(in, O_CLOEXEC) != 0) return;
  bool opened = output == Output::kPipe ? pipe2(out, O_CLOEXEC) == 0
                                        : openpty(&out[0], &out[1], nullptr, nullptr, nullptr) == 0 &&
                                              fcntl(out[0], F_SETFD, FD_CLOEXEC) == 0 &&
                                              fcntl(out[1], F_SETFD, FD_CLOEXEC) == 0;
  if (!opened) {
    close(in[0]);
    close(in[1]);
    return;
  }
  pid_ = start_tool(args, in[0], out[1]);
  close(in[0]);
  close(out[1]);
  to_ = in[1];
  from_ = out[0];
}

LiveRun::~LiveRun() {
  close_input();
  if (from_ >= 0) close(from_);
  if (pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
}

bool LiveRun::write_text(const std::string &text) {
  return write(to_, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

void LiveRun::close_input() {
  if (to_ >= 0) close(to_);
  to_ = -1;
}

std::string LiveRun::next_line() {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  for (;;) {
    const size_t end = got_.find('\n');
    if (end != std::string::npos) {
      std::string line = got_.substr(0, end);
      got_.erase(0, end + 1);
      if (line.ends_with('\r')) line.pop_back();
      return line;
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(give_up - std::chrono::steady_clock::now());
    pollfd ready{from_, POLLIN, 0};
    if (left.count() <= 0 || poll(&ready, 1, static_cast<int>(left.count())) <= 0) return "";
    char buffer[4096];
    const ssize_t n = read(from_, buffer, sizeof buffer);
    if (n <= 0) return "";
    got_.append(buffer, static_cast<size_t>(n));
  }
}

int LiveRun::wait_for_exit(std::string &rest) {
  // A terminal's reader gets EIO, not the end, once the child has gone.
  char buffer[4096];
  for (ssize_t n; (n = read(from_, buffer, sizeof buffer)) > 0;) got_.append(buffer, static_cast<size_t>(n));
  rest = got_;
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::vector<std::string> lines_of(const std::string &text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": empty lines stay, and the last line feed adds none.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

}  // namespace zu::test
