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
#include "modem_capture.h"
#include "modem_channel.h"
#include "modem_rules.h"
#include "modem_transcript.h"
#include "preload/modem_protocol.h"

namespace zu::tool::modem {
namespace {

// How long a daemon has to end after SIGTERM before it gets SIGKILL.
constexpr Duration kGraceTime{3000};

std::string bracketed(std::string_view text) { return "[" + std::string(text) + "]"; }

class Session : public ChannelListener {
 public:
  explicit Session(const SessionSettings &settings) : settings_(settings), channel_(*this), transcript_(settings.json) {
    for (size_t i = 0; i < settings.steps.size(); ++i) {
      if (settings.steps[i].kind == StepKind::kExpect) expects_.push_back(i);
    }
  }

  int run(Launch launch);

  void opened(const Origin &origin) override {
    transcript_.event("open", "the daemon opened the channel", origin);
  }
  void queried(int state, const Origin &origin) override {
    transcript_.event("query",
                      "modem state query: " + std::to_string(state) +
                          (state == ZU_MODEM_STATE_READY ? ", ready" : ", not ready"),
                      origin);
  }
  void wrote(std::string_view line, const Origin &origin) override;
  void refused(std::string_view line, int error, const Origin &origin) override {
    transcript_.line(Direction::kOut, line, origin, error);
  }
  void read(std::string_view bytes, int fd, const Origin &origin) override;
  void logged(int priority, std::string_view tag, std::string_view message, const Origin &origin) override {
    transcript_.log(priority, tag, message, origin);
    capture_.daemon_line(priority, tag, message, origin);
  }
  void closed() override {
    transcript_.event("close", "the daemon closed the channel");
    show_unread();
  }

 private:
  // A line the daemon wrote, kept for the expect it goes to.
  struct Received {
    std::string line;
    Stamp time;
    bool matched;        // the pattern of its expect matches it
    Variables captured;  // what the pattern captured
  };
  // A packet sent and not yet read: a read of the daemon takes one.
  struct Sent {
    std::string line;
    std::string note;
    Origin queued;
  };

  void advance();
  bool run_step(const Step &step);
  bool expect(const Step &step);
  bool exits(const Step &step);
  void fire_rules();
  bool fill(const Template &line, size_t line_number, std::string &filled);
  void send(const std::string &line, std::string note = {});
  void send_parts(const std::string &line, unsigned parts);
  void show_unread();
  void fail(size_t line_number, const std::string &what, int status = kExitBadInput);
  void daemon_ended();
  bool exits_ahead() const;
  void read_input();
  void end();
  int poll_timeout() const;
  void wait_for_events();

  const SessionSettings &settings_;
  ModemChannel channel_;
  Transcript transcript_;
  LogCapture capture_;
  Daemon daemon_;
  Rules rules_;
  Variables variables_;
  std::optional<size_t> strict_;  // the line of the strict step, once reached
  std::vector<size_t> expects_;   // the steps that are expects, in order
  size_t expects_given_ = 0;      // of those, the ones given a line
  std::deque<Received> received_;  // lines given to expects not yet run
  std::deque<Sent> sent_;
  size_t next_ = 0;  // the step under way
  Stamp step_started_;
  std::optional<Clock::time_point> step_deadline_;
  bool input_open_ = true;
  std::string input_;  // standard input not yet sent
  bool stop_asked_ = false;
  int result_ = kExitOk;  // the first failure's status
  bool over_ = false;     // the script has ended
  std::optional<Clock::time_point> kill_at_;
  bool killed_ = false;
};

void Session::fail(size_t line_number, const std::string &what, int status) {
  if (result_ != kExitOk) return;
  if (line_number > 0) std::fprintf(stderr, "zu modem: line %zu: %s\n", line_number, what.c_str());
  else std::fprintf(stderr, "zu modem: %s\n", what.c_str());
  result_ = status;
  over_ = true;
}

// The line a template makes with the variables captured so far; false,
// failing the session, when one has no value yet.
bool Session::fill(const Template &line, size_t line_number, std::string &filled) {
  std::string missing;
  std::optional<std::string> made = line.fill(variables_, missing);
  if (!made) {
    fail(line_number, "{" + missing + "} has no value yet: nothing has matched the pattern that captures it");
    return false;
  }
  filled = std::move(*made);
  return true;
}

void Session::send(const std::string &line, std::string note) {
  if (!channel_.send(line + settings_.eol)) {
    std::fprintf(stderr, "zu modem: %s could not be sent: %s\n", bracketed(line).c_str(), std::strerror(errno));
    return;
  }
  sent_.push_back({line, std::move(note), Origin{}});
}

void Session::send_parts(const std::string &line, unsigned parts) {
  std::string bytes = line + settings_.eol;
  parts = std::min<unsigned>(parts, static_cast<unsigned>(bytes.size()));
  transcript_.event("fault", bracketed(line) + " goes in " + std::to_string(parts) + " reads");
  size_t at = 0;
  for (unsigned part = 0; part < parts; ++part) {
    size_t size = (bytes.size() - at) / (parts - part);
    std::string piece = bytes.substr(at, size);
    at += size;
    if (!channel_.send(piece)) {
      std::fprintf(stderr, "zu modem: part of %s could not be sent: %s\n", bracketed(line).c_str(),
                   std::strerror(errno));
      return;
    }
    std::string shown = piece.substr(0, piece.find_first_of(std::string_view("\0\r\n", 3)));
    sent_.push_back({shown, "part " + std::to_string(part + 1) + " of " + std::to_string(parts), Origin{}});
  }
}

// The daemon took a packet: its row, at the time the daemon read it.
void Session::read(std::string_view bytes, int fd, const Origin &origin) {
  capture_.modem_read(bytes, fd, origin);
  if (sent_.empty()) {
    transcript_.line(Direction::kIn, bytes, origin);
    return;
  }
  transcript_.line(Direction::kIn, sent_.front().line, origin, 0, sent_.front().note);
  sent_.pop_front();
}

// The packets that no read took, at the time they were sent.
void Session::show_unread() {
  for (const Sent &sent : sent_) {
    std::string note = sent.note.empty() ? "not read" : sent.note + ", not read";
    transcript_.line(Direction::kIn, sent.line, sent.queued, 0, note);
  }
  sent_.clear();
}

// A line of the daemon goes to the next expect that has none when it
// matches there; else to the first rule that answers it; else to that
// expect all the same, which then fails on it. With no expect left to
// take it, it is let go, unless strict says otherwise.
void Session::wrote(std::string_view line, const Origin &origin) {
  transcript_.line(Direction::kOut, line, origin);
  const Step *expect = expects_given_ < expects_.size() ? &settings_.steps[expects_[expects_given_]] : nullptr;
  Variables captured;
  if (expect != nullptr && expect->pattern.matches(line, captured)) {
    received_.push_back({std::string(line), origin.time, true, std::move(captured)});
    ++expects_given_;
    return;
  }
  if (result_ == kExitOk) {
    std::string missing;
    if (const Rule *rule = rules_.answer(line, variables_, Clock::now(), missing)) {
      if (!missing.empty()) {
        fail(rule->line_number, "{" + missing + "} has no value yet: nothing has matched the pattern that captures it");
        return;
      }
      transcript_.event("rule", "line " + std::to_string(rule->line_number) + ": on " + bracketed(rule->pattern_text) +
                                    " answers " + bracketed(line));
      return;
    }
  }
  if (expect != nullptr) {
    received_.push_back({std::string(line), origin.time, false, {}});
    ++expects_given_;
    return;
  }
  if (strict_) fail(*strict_, "strict: " + bracketed(line) + " is not expected and no rule answers it");
}

void Session::fire_rules() {
  if (result_ != kExitOk || !daemon_.running()) return;
  for (RuleSend &due : rules_.take_due(Clock::now())) {
    const Rule &rule = *due.rule;
    std::string line;
    if (due.line) line = std::move(*due.line);
    else if (!fill(rule.line, rule.line_number, line)) return;
    const char *kind = rule.kind == RuleKind::kOn ? "on" : rule.kind == RuleKind::kEvery ? "every" : "after";
    transcript_.event("rule", "line " + std::to_string(rule.line_number) + ": " + kind + " sends " + bracketed(line));
    send(line, std::string(kind) + ", line " + std::to_string(rule.line_number));
  }
}

bool Session::expect(const Step &step) {
  std::string wanted = "expected " + bracketed(step.text);
  if (step.within) wanted += " within " + duration_text(*step.within);
  if (!received_.empty()) {
    Received got = std::move(received_.front());
    received_.pop_front();
    if (!got.matched) {
      fail(step.line_number, wanted + ", got " + bracketed(got.line));
      return true;
    }
    double took = milliseconds_between(step_started_, got.time);
    if (step.within && took > static_cast<double>(step.within->count())) {
      fail(step.line_number, wanted + ", it came after " + std::to_string(static_cast<long long>(took)) + "ms");
      return true;
    }
    for (auto &[name, value] : got.captured) variables_[name] = std::move(value);
    return true;
  }
  if (!daemon_.running()) {
    fail(step.line_number, wanted + ", got nothing: the daemon " + daemon_.ending());
    return true;
  }
  Duration limit = step.within ? std::min(*step.within, settings_.timeout) : settings_.timeout;
  if (!step_deadline_) step_deadline_ = Clock::now() + limit;
  if (Clock::now() < *step_deadline_) return false;
  fail(step.line_number, wanted + ", nothing within " + duration_text(limit));
  return true;
}

bool Session::exits(const Step &step) {
  std::string wanted = "expected the daemon to exit with status " + std::to_string(step.status);
  if (daemon_.running()) {
    if (!step_deadline_) step_deadline_ = Clock::now() + settings_.timeout;
    if (Clock::now() < *step_deadline_) return false;
    fail(step.line_number, wanted + ", it still runs after " + duration_text(settings_.timeout));
  } else if (daemon_.end_signal() != 0) {
    fail(step.line_number, wanted + ", it " + daemon_.ending(), kExitDaemonSignal);
  } else if (daemon_.exit_status() != step.status) {
    fail(step.line_number, wanted + ", it " + daemon_.ending(), kExitDaemonStatus);
  }
  return true;
}

// Runs step; false while it waits.
bool Session::run_step(const Step &step) {
  std::string line;
  switch (step.kind) {
    case StepKind::kSend:
      if (fill(step.line, step.line_number, line)) send(line);
      return true;
    case StepKind::kExpect: return expect(step);
    case StepKind::kExits: return exits(step);
    case StepKind::kWait:
      // A daemon that has ended is not waited for.
      if (!daemon_.running()) return true;
      if (!step_deadline_) step_deadline_ = Clock::now() + step.duration;
      return Clock::now() >= *step_deadline_;
    case StepKind::kNotReady:
      channel_.set_not_ready_until(Clock::now() + step.duration);
      transcript_.event("fault", "the modem is not ready for " + duration_text(step.duration));
      return true;
    case StepKind::kFailWrites:
      channel_.fail_writes(step.count, step.error);
      transcript_.event("fault",
                        "the next " + std::to_string(step.count) + " writes fail with " + errno_name(step.error));
      return true;
    case StepKind::kClose:
      channel_.close_channel();
      transcript_.event("close", "the modem closed the channel");
      return true;
    case StepKind::kSplit:
      if (fill(step.line, step.line_number, line)) send_parts(line, step.count);
      return true;
    case StepKind::kGarbage:
      transcript_.event("fault", "garbage: " + escaped(step.bytes));
      if (!channel_.send(step.bytes)) {
        std::fprintf(stderr, "zu modem: the garbage could not be sent: %s\n", std::strerror(errno));
      } else {
        sent_.push_back({step.bytes, "garbage", Origin{}});
      }
      return true;
    case StepKind::kReset:
      channel_.close_channel();
      channel_.set_not_ready_until(Clock::now() + step.duration);
      transcript_.event("fault",
                        "the modem restarts: the channel closes, not ready for " + duration_text(step.duration));
      return true;
    case StepKind::kStrict: strict_ = step.line_number; return true;
    case StepKind::kRule: rules_.activate(step.rule, Clock::now()); return true;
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
      fail(step.line_number, "stopped before this step");
      return;
    }
    if (!step_deadline_) step_started_ = now_stamp();
    if (!run_step(step)) return;
    ++next_;
    step_deadline_.reset();
  }
  over_ = true;
}

bool Session::exits_ahead() const {
  return std::any_of(settings_.steps.begin() + static_cast<std::ptrdiff_t>(std::min(next_, settings_.steps.size())),
                     settings_.steps.end(), [](const Step &step) { return step.kind == StepKind::kExits; });
}

// The daemon has ended: by zu modem's own signal at the end, as an exits
// step ahead will judge, or else as nothing announced, which fails the
// session unless it exited with status 0.
void Session::daemon_ended() {
  if (result_ != kExitOk) return;
  std::string when = over_ || next_ >= settings_.steps.size()
                         ? "after the last step"
                         : "at line " + std::to_string(settings_.steps[next_].line_number);
  int sig = daemon_.end_signal();
  if (kill_at_) {
    if (sig != 0 && sig != SIGTERM && sig != SIGKILL)
      fail(0, "after zu modem's SIGTERM: the daemon " + daemon_.ending(), kExitDaemonSignal);
    return;
  }
  if (exits_ahead()) return;
  if (sig != 0) fail(0, when + ": the daemon " + daemon_.ending(), kExitDaemonSignal);
  else if (daemon_.exit_status() != 0)
    fail(0, when + ": the daemon " + daemon_.ending() + ", which no exits step announces", kExitDaemonStatus);
}

// Sends the lines of standard input that have come in whole, and the rest
// at its end.
void Session::read_input() {
  char block[4096];
  ssize_t n = ::read(STDIN_FILENO, block, sizeof block);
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
  if (settings_.wait && result_ == kExitOk && !stop_asked_) return;
  daemon_.signal(SIGTERM);
  kill_at_ = Clock::now() + kGraceTime;
}

int Session::poll_timeout() const {
  std::optional<Clock::time_point> deadline = kill_at_ && !killed_ ? kill_at_ : step_deadline_;
  if (std::optional<Clock::time_point> due = rules_.next_due(); due && (!deadline || *due < *deadline)) deadline = due;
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
    if (fds[i].revents != 0) channel_.serve_requests(fds[i].fd);
  }
  if (fds[3].revents != 0) channel_.accept_connection();
  if (fds[2].revents != 0) read_input();
  if (fds[0].revents != 0) {
    bool was_running = daemon_.running();
    stop_asked_ = daemon_.take_signals() || stop_asked_;
    if (was_running && !daemon_.running()) {
      // What it wrote and reported before it ended comes first.
      if (channel_.channel() >= 0) channel_.read_lines();
      for (int connection : std::vector<int>(channel_.connections())) channel_.serve_requests(connection);
      show_unread();
      daemon_ended();
    }
  }
}

int Session::run(Launch launch) {
  if (!settings_.log_path.empty() && !capture_.open(settings_.log_path)) {
    std::fprintf(stderr, "zu modem: %s: %s\n", settings_.log_path.c_str(), std::strerror(errno));
    return kExitUsage;
  }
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
  capture_.set_pid(daemon_.pid());
  for (;;) {
    fire_rules();
    advance();
    if (over_) end();
    if (over_ && !daemon_.running()) break;
    if (kill_at_ && !killed_ && Clock::now() >= *kill_at_) {
      daemon_.signal(SIGKILL);
      killed_ = true;
    }
    wait_for_events();
  }
  transcript_.event("end", "the daemon " + daemon_.ending());
  std::fprintf(stderr, "zu modem: the daemon (pid %d) %s\n", static_cast<int>(daemon_.pid()), daemon_.ending().c_str());
  return result_;
}

}  // namespace

int run_session(const SessionSettings &settings, Launch launch) { return Session(settings).run(std::move(launch)); }

}  // namespace zu::tool::modem
