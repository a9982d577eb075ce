#include "svg_render.h"

#include <fcntl.h>
#include <png.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char **environ;

namespace zu::test {
namespace {

constexpr auto kChromiumTimeLimit = std::chrono::minutes(2);

// The environment of this process, with HOME and the XDG folders in dir so
// that Chromium leaves nothing behind outside it.
std::vector<std::string> private_environment(const std::string &dir) {
  std::vector<std::string> variables;
  for (char **entry = environ; *entry != nullptr; ++entry) {
    const std::string variable = *entry;
    if (variable.rfind("HOME=", 0) != 0 && variable.rfind("XDG_", 0) != 0) variables.push_back(variable);
  }
  for (const char *name : {"HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME"})
    variables.push_back(std::string(name) + "=" + dir);
  return variables;
}

std::vector<char *> pointers_to(std::vector<std::string> &words) {
  std::vector<char *> pointers;
  for (std::string &word : words) pointers.push_back(word.data());
  pointers.push_back(nullptr);
  return pointers;
}

// Runs argv in a process group of its own with its standard output in
// out_path and its standard error in log_path, and
// waits for it until the time limit, then kills the whole group: Chromium's
// helper processes go with it either way. Its exit status (128 and the
// signal for a killed one), or a reason why it did not end in time.
bool run_with_time_limit(std::vector<std::string> argv, std::vector<std::string> environment,
                         const std::string &out_path, const std::string &log_path, int &status, std::string &error) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, out_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, log_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, argv[0].c_str(), &actions, &attributes, pointers_to(argv).data(),
                                 pointers_to(environment).data());
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);
  if (failed != 0) {
    error = argv[0] + " cannot be started: " + std::strerror(failed);
    return false;
  }
  // The leader is reaped only after its group is killed, so that the group
  // id cannot have passed to another process in between.
  auto ended = [pid] {
    siginfo_t info{};
    return waitid(P_PID, pid, &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
  };
  const auto deadline = std::chrono::steady_clock::now() + kChromiumTimeLimit;
  bool in_time = ended();
  for (; !in_time && std::chrono::steady_clock::now() < deadline; in_time = ended())
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  kill(-pid, SIGKILL);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : 128 + WTERMSIG(wait_status);
  if (!in_time) {
    error = argv[0] + " did not finish in time";
    return false;
  }
  return true;
}

std::string file_text(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool read_png(const std::string &path, Picture &picture, std::string &error) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (png_image_begin_read_from_file(&image, path.c_str()) == 0) {
    error = "no readable PNG: " + std::string(image.message);
    return false;
  }
  image.format = PNG_FORMAT_RGB;
  picture.width = static_cast<int>(image.width);
  picture.height = static_cast<int>(image.height);
  picture.rgb.resize(PNG_IMAGE_SIZE(image));
  if (png_image_finish_read(&image, nullptr, picture.rgb.data(), 0, nullptr) == 0) {
    error = "PNG cannot be decoded: " + std::string(image.message);
    png_image_free(&image);
    return false;
  }
  return true;
}

// Chromium's command line for a headless run in work_dir, with args after
// the common ones.
std::vector<std::string> chromium_command(const std::string &work_dir, std::vector<std::string> args) {
  std::vector<std::string> argv{ZU_CHROMIUM_PATH,
                                "--headless",
                                "--no-sandbox",
                                "--disable-gpu",
                                "--disable-dev-shm-usage",
                                "--no-first-run",
                                "--disable-extensions",
                                "--hide-scrollbars",
                                "--force-device-scale-factor=1",
                                "--force-color-profile=srgb",
                                "--user-data-dir=" + work_dir + "/profile"};
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

}  // namespace

bool render_svg(const std::string &svg_path, int width, int height, const std::string &work_dir, Picture &picture,
                std::string &error) {
  const std::string png_path = work_dir + "/picture.png";
  const std::string log_path = work_dir + "/chromium.log";
  const std::vector<std::string> argv =
      chromium_command(work_dir, {"--window-size=" + std::to_string(width) + "," + std::to_string(height),
                                  "--screenshot=" + png_path, "file://" + svg_path});
  int status = 0;
  if (!run_with_time_limit(argv, private_environment(work_dir), work_dir + "/chromium.out", log_path, status, error) ||
      !read_png(png_path, picture, error)) {
    error += "\nchromium exit status " + std::to_string(status) + ", output:\n" + file_text(log_path);
    return false;
  }
  return true;
}

bool dump_dom(const std::string &url, const std::string &work_dir, std::string &dom, std::string &error) {
  const std::string dom_path = work_dir + "/dom.html";
  const std::string log_path = work_dir + "/chromium.log";
  // The time budget lets the page's script run before the dump.
  const std::vector<std::string> argv = chromium_command(work_dir, {"--virtual-time-budget=5000", "--dump-dom", url});
  int status = 0;
  if (!run_with_time_limit(argv, private_environment(work_dir), dom_path, log_path, status, error) || status != 0) {
    error += "\nchromium exit status " + std::to_string(status) + ", output:\n" + file_text(log_path);
    return false;
  }
  dom = file_text(dom_path);
  return true;
}

}  // namespace zu::test
