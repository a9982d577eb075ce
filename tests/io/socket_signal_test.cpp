// Socket send and receive while signals with a handler (no SA_RESTART)
// interrupt their system calls.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <string>
#include <thread>
#include <vector>

#include "socket_helpers.h"
#include "zu/io.h"

namespace {

using namespace std::chrono_literals;
using zu::test::SocketPair;

std::atomic<int> signals_handled{0};
void count_signal(int) { signals_handled.fetch_add(1); }

// Installs count_signal for signo without SA_RESTART, so that an interrupted
// system call returns EINTR; the previous action comes back afterwards.
class HandledSignal {
 public:
  explicit HandledSignal(int signo) : signo_(signo) {
    struct sigaction action = {};
    action.sa_handler = count_signal;
    sigemptyset(&action.sa_mask);
    sigaction(signo_, &action, &previous_);
    signals_handled.store(0);
  }
  ~HandledSignal() { sigaction(signo_, &previous_, nullptr); }
  HandledSignal(const HandledSignal &) = delete;
  HandledSignal &operator=(const HandledSignal &) = delete;

 private:
  int signo_;
  struct sigaction previous_;
};

// What the peer does once the receiver has been signalled for a while.
enum class PeerEnd { kSendsMessage, kStaysSilent, kCloses };

struct WaitCase {
  const char *name;
  bool timed;  // a time-out of 600 ms, else none: the receive blocks
  PeerEnd peer_end;
  int expected_result;
  int expected_rxlen;
};

TEST(SockRecvSignal, SignalsDuringTheWaitDoNotEndIt) {
  const WaitCase cases[] = {
      {"message after signals", true, PeerEnd::kSendsMessage, 0, 6},
      {"silence until the time-out", true, PeerEnd::kStaysSilent, 1, 0},
      {"close after signals", true, PeerEnd::kCloses, -1, 0},
      {"no time-out, message after signals", false, PeerEnd::kSendsMessage, 0, 6},
      {"no time-out, close after signals", false, PeerEnd::kCloses, -1, 0},
  };
  HandledSignal handled(SIGUSR1);
  for (const WaitCase &c : cases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    pthread_t receiver = pthread_self();
    std::thread peer([&] {
      for (int i = 0; i < 30; ++i) {
        pthread_kill(receiver, SIGUSR1);
        std::this_thread::sleep_for(5ms);
      }
      if (c.peer_end == PeerEnd::kSendsMessage) send(pair.peer.get(), "hello", 6, 0);
      if (c.peer_end == PeerEnd::kCloses) pair.peer.reset();
    });
    char rxbuf[64];
    int rxlen = -1;
    timeval timeout = {0, 600000};
    auto began = std::chrono::steady_clock::now();
    int result = zu_sock_recv(pair.ours.get(), "zud_test", rxbuf, sizeof rxbuf, &rxlen, c.timed ? &timeout : nullptr,
                              ZU_SOCK_RECV_MESSAGE);
    auto waited = std::chrono::steady_clock::now() - began;
    peer.join();
    EXPECT_GT(signals_handled.load(), 0);
    EXPECT_EQ(result, c.expected_result);
    EXPECT_EQ(rxlen, c.expected_rxlen);
    if (c.peer_end == PeerEnd::kSendsMessage) {
      EXPECT_STREQ(rxbuf, "hello");
    }
    if (c.peer_end == PeerEnd::kStaysSilent) {
      EXPECT_GE(waited, 590ms);
    }
  }
}

// Signals for 400 ms of a 500 ms wait: each retry waits only for the time
// that is left, so the wait ends at its time-out and not 500 ms after the
// last signal.
TEST(SockRecvSignal, InterruptedWaitEndsAtItsTimeOut) {
  HandledSignal handled(SIGUSR1);
  SocketPair pair;
  pthread_t receiver = pthread_self();
  std::atomic<bool> stop{false};
  std::thread interrupter([&] {
    auto until = std::chrono::steady_clock::now() + 400ms;
    while (!stop && std::chrono::steady_clock::now() < until) {
      pthread_kill(receiver, SIGUSR1);
      std::this_thread::sleep_for(5ms);
    }
  });
  char rxbuf[64];
  int rxlen = -1;
  timeval timeout = {0, 500000};
  auto began = std::chrono::steady_clock::now();
  int result = zu_sock_recv(pair.ours.get(), "zud_test", rxbuf, sizeof rxbuf, &rxlen, &timeout, ZU_SOCK_RECV_PLAIN);
  auto waited = std::chrono::steady_clock::now() - began;
  stop = true;
  interrupter.join();
  EXPECT_GT(signals_handled.load(), 0);
  EXPECT_EQ(result, 1);
  EXPECT_GE(waited, 490ms);
  EXPECT_LT(waited, 800ms);
}

// Messages far larger than the socket's buffer, sent while SIGALRM comes
// every 3 ms, to a reader that takes them slowly: each arrives whole.
TEST(SockSendSignal, LargeMessagesUnderSignalsArriveIntact) {
  constexpr int kMessages = 4;
  constexpr size_t kLength = 300000;
  HandledSignal handled(SIGALRM);
  SocketPair pair;

  std::string received;
  std::thread reader([&] {
    sigset_t alarm;
    sigemptyset(&alarm);
    sigaddset(&alarm, SIGALRM);
    pthread_sigmask(SIG_BLOCK, &alarm, nullptr);  // the signals go to the sender
    char chunk[16384];
    while (received.size() < kMessages * (kLength + 1)) {
      ssize_t n = recv(pair.peer.get(), chunk, sizeof chunk, 0);
      if (n <= 0) return;
      received.append(chunk, static_cast<size_t>(n));
      std::this_thread::sleep_for(1ms);
    }
  });

  itimerval every_3ms = {{0, 3000}, {0, 3000}};
  setitimer(ITIMER_REAL, &every_3ms, nullptr);
  std::vector<int> results;
  for (int m = 0; m < kMessages; ++m) {
    std::string message(kLength, static_cast<char>('a' + m));
    results.push_back(zu_sock_send(pair.ours.get(), "zud_test", message.c_str(), static_cast<int>(kLength + 1)));
  }
  itimerval off = {};
  setitimer(ITIMER_REAL, &off, nullptr);
  shutdown(pair.ours.get(), SHUT_WR);  // the reader stops at the end of what was sent
  reader.join();

  EXPECT_GT(signals_handled.load(), 0);
  EXPECT_EQ(results, std::vector<int>(kMessages, 0));
  ASSERT_EQ(received.size(), kMessages * (kLength + 1));
  for (int m = 0; m < kMessages; ++m) {
    std::string expected = std::string(kLength, static_cast<char>('a' + m)) + '\0';
    EXPECT_EQ(received.compare(m * (kLength + 1), kLength + 1, expected), 0) << "message " << m;
  }
}

}  // namespace
