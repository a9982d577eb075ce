#include "modem_session.h"

#include <poll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <deque>
#include <optional>

#include "command.h"
#include "modem_channel.h"
#include "preload/modem_protocol.h"
#include "modem_transcript.h"

namespace zu::tool::modem {
namespace {

// How long a daemon has to end after SIGTERM before it gets SIGKILL.
constexpr Duration kGraceTime{3000};

size_t count_expects(const std::vector<Step> &steps) {
  return static_cast<size_t>(
      std::count_if(steps.begin(), steps.end(), [](const Step &step) { return step.kind == StepKind::kExpect; }));
}

class Session : public ChannelListener {
 public:
  explicit Session(const SessionSettings &settings)
      : settings_(settings),
        channel_(*this),
        transcript_(settings.json),
        expects_left_(count_expects(settings.steps)) {}

  int run(Launch launch);

  void opened() override { transcript_.event("the daemon opened the channel"); }
  void queried(int state) override {
    transcript_.event("modem state query: " + std::to_string(state) +
                      (state == ZU_MODEM_STATE_READY ? ", ready" : ", not ready"));
  }
  void wrote(std::string_view line) override {
    transcript_.line(Direction::kOut, line);
    // Each expect reads the next line: the lines after those the expects
    // still to come will read are shown and let go.
    if (received_.size() < expects_left_) received_.emplace_back(line);
  }
  void refused(std::string_view line, int error) override { transcript_.line(Direction::kOut, line, error); }
  void closed() override { transcript_.event("the daemon closed the channel"); }

 private:
  void advance();
  bool run_step(const Step &step);
  bool expect(const Step &step);
  void send(const std::string &line);
  void fail(const Step &step, const std::string &what);
  void read_input();
  void end();
  int poll_timeout() const;
  void wait_for_events();

  const SessionSettings &settings_;
  ModemChannel channel_;
  Transcript transcript_;
  Daemon daemon_;
  std::deque<std::string> received_;  // lines not yet expected
  size_t expects_left_;               // the expect steps that have not read their line
  size_t next_ = 0;                   // the step under way
  std::optional<Clock::time_point> step_deadline_;
  bool input_open_ = true;
  std::string input_;  // standard input not yet sent
  bool stop_asked_ = false;
  bool failed_ = false;
  bool over_ = false;  // the script has ended
  std::optional<Clock::time_point> kill_at_;
  bool killed_ = false;
};

std::string bracketed(std::string_view text) { return "[" + std::string(text) + "]"; }

void Session::fail(const Step &step, const std::string &what) {
  std::fprintf(stderr, "zu modem: line %zu: %s\n", step.line_number, what.c_str());
  failed_ = true;
  over_ = true;
}

void Session::send(const std::string &line) {
  transcript_.line(Direction::kIn, line);
  if (!channel_.send(line + settings_.eol)) {
    std::fprintf(stderr, "zu modem: %s could not be sent: %s\n", bracketed(line).c_str(), std::strerror(errno));
  }
}

bool Session::expect(const Step &step) {
  std::string wanted = "expected " + bracketed(step.text);
  if (!received_.empty()) {
    std::string line = std::move(received_.front());
    received_.pop_front();
    --expects_left_;
    if (!line_matches(step.text, line)) fail(step, wanted + ", got " + bracketed(line));
    return true;
  }
  if (!daemon_.running()) {
    fail(step, wanted + ", got nothing: the daemon " + daemon_.ending());
    return true;
  }
  if (!step_deadline_) step_deadline_ = Clock::now() + settings_.timeout;
  if (Clock::now() < *step_deadline_) return false;
  fail(step, wanted + ", nothing within " + duration_text(settings_.timeout));
  return true;
}

// Runs step; false while it waits.
bool Session::run_step(const Step &step) {
  switch (step.kind) {
    case StepKind::kSend: send(step.text); return true;
    case StepKind::kExpect: return expect(step);
    case StepKind::kWait:
      // A daemon that has ended is not waited for.
      if (!daemon_.running()) return true;
      if (!step_deadline_) step_deadline_ = Clock::now() + step.duration;
      return Clock::now() >= *step_deadline_;
    case StepKind::kNotReady: channel_.set_not_ready_until(Clock::now() + step.duration); return true;
    case StepKind::kFailWrites: channel_.fail_writes(step.count, step.error); return true;
    case StepKind::kClose:
      channel_.close_channel();
      transcript_.event("the modem closed the channel");
      return true;
  }
  return true;
}

// Runs the steps that can run now.
void Session::advance() {
  if (settings_.interactive) {
    over_ = over_ || !input_open_ || stop_asked_ || !daemon_.running();
    return;
  }
  while (!over_ && next_ < settings_.steps.size()) {
    const Step &step = settings_.steps[next_];
    if (stop_asked_) {
      fail(step, "stopped before this step");
      return;
    }
    if (!run_step(step)) return;
    ++next_;
    step_deadline_.reset();
  }
  over_ = true;
}

// Sends the lines of standard input that have come in whole, and the rest
// at its end.
void Session::read_input() {
  char block[4096];
  ssize_t n = read(STDIN_FILENO, block, sizeof block);
  if (n < 0 && (errno == EINTR || errno == EAGAIN)) return;
  if (n > 0) input_.append(block, static_cast<size_t>(n));
  else input_open_ = false;
  size_t end;
  while ((end = input_.find('\n')) != std::string::npos || (!input_open_ && !input_.empty())) {
    std::string line = input_.substr(0, end);
    input_.erase(0, end == std::string::npos ? std::string::npos : end + 1);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (!line.empty()) send(line);
  }
}

// The script is over: the daemon is asked to end, unless it may take its time.
void Session::end() {
  if (kill_at_ || !daemon_.running()) return;
  if (settings_.wait && !failed_ && !stop_asked_) return;
  daemon_.signal(SIGTERM);
  kill_at_ = Clock::now() + kGraceTime;
}

int Session::poll_timeout() const {
  std::optional<Clock::time_point> deadline = kill_at_ && !killed_ ? kill_at_ : step_deadline_;
  if (!deadline) return -1;
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(*deadline - Clock::now()).count();
  return static_cast<int>(std::clamp<long long>(left + 1, 0, 60000));
}

void Session::wait_for_events() {
  // The signals, the channel, standard input, the socket the preload
  // library connects to, then its connections.
  std::vector<pollfd> fds = {
      {daemon_.signal_fd(), POLLIN, 0},
      {channel_.channel(), POLLIN, 0},
      {settings_.interactive && input_open_ ? STDIN_FILENO : -1, POLLIN, 0},
      {channel_.listener(), POLLIN, 0},
  };
  for (int connection : channel_.connections()) fds.push_back({connection, POLLIN, 0});
  if (poll(fds.data(), fds.size(), poll_timeout()) < 0) return;
  // The daemon's lines first: they were written before any request or exit
  // that comes with them. A connection is taken after the requests of
  // those before, which may close them and free their numbers.
  if (fds[1].revents != 0) channel_.read_lines();
  for (size_t i = 4; i < fds.size(); ++i) {
    if (fds[i].revents != 0) channel_.serve_request(fds[i].fd);
  }
  if (fds[3].revents != 0) channel_.accept_connection();
  if (fds[2].revents != 0) read_input();
  if (fds[0].revents != 0) {
    bool was_running = daemon_.running();
    stop_asked_ = daemon_.take_signals() || stop_asked_;
    if (was_running && !daemon_.running() && channel_.channel() >= 0) channel_.read_lines();
  }
}

int Session::run(Launch launch) {
  if (!channel_.create()) {
    std::fprintf(stderr, "zu modem: %s\n", std::strerror(errno));
    return kExitUsage;
  }
  launch.control_address = channel_.address();
  std::string error;
  if (!daemon_.start(launch, error)) {
    std::fprintf(stderr, "zu modem: %s\n", error.c_str());
    return kExitUsage;
  }
  transcript_.set_pid(daemon_.pid());
  for (;;) {
    advance();
    if (over_) end();
    if (over_ && !daemon_.running()) break;
    if (kill_at_ && !killed_ && Clock::now() >= *kill_at_) {
      daemon_.signal(SIGKILL);
      killed_ = true;
    }
    wait_for_events();
  }
  std::fprintf(stderr, "zu modem: the daemon (pid %d) %s\n", static_cast<int>(daemon_.pid()), daemon_.ending().c_str());
  return failed_ ? kExitBadInput : kExitOk;
}

}  // namespace

int run_session(const SessionSettings &settings, Launch launch) { return Session(settings).run(std::move(launch)); }

}  // namespace zu::tool::modem
