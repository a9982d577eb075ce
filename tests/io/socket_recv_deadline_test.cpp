// A receive with a time-out never waits past it, even when the bytes that
// its wait found ready are gone, or fewer than a blocking receive waits for,
// by the time it receives.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

#include "socket_helpers.h"
#include "support/log_capture.h"
#include "zu/io.h"

namespace {

using namespace std::chrono_literals;
using zu::test::SocketPair;

// Far beyond every time-out below: a call still running then is stuck.
constexpr auto kStuck = 10s;

void put(int fd, const std::string &bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Runs call on a thread of its own; true when it returned before kStuck.
// Otherwise release() is called to free it, so that the test still ends.
template <typename Call, typename Release>
bool returns_in_time(Call call, Release release) {
  std::packaged_task<void()> task(call);
  std::future<void> done = task.get_future();
  std::thread runner(std::move(task));
  bool in_time = done.wait_for(kStuck) == std::future_status::ready;
  if (!in_time) release();
  runner.join();
  return in_time;
}

// A blocking receive waits for SO_RCVLOWAT bytes, while the wait says ready
// at the first byte: the receive that follows a ready wait must not block.
TEST(SockRecvDeadline, ReadyBytesBelowTheLowWaterMarkAreTaken) {
  zu::test::LogCapture quiet;
  SocketPair pair;
  int low_water = 16;
  ASSERT_EQ(setsockopt(pair.ours.get(), SOL_SOCKET, SO_RCVLOWAT, &low_water, sizeof low_water), 0);
  put(pair.peer.get(), std::string("ab\0", 3));
  char rxbuf[64];
  int rxlen = 0;
  int result = -2;
  timeval wait = {0, 300000};

  EXPECT_TRUE(returns_in_time(
      [&] { result = zu_sock_recv(pair.ours.get(), "zud_test", rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_PLAIN); },
      [&] { put(pair.peer.get(), std::string(low_water, 'x')); }));
  EXPECT_EQ(result, 0);
  EXPECT_EQ(rxlen, 3);
}

// A lone out-of-band byte makes the wait say ready while a receive finds no
// data, as when another thread took the bytes the wait found: in every mode
// the call goes on waiting for the time left and then times out.
TEST(SockRecvDeadline, ReadyWithoutDataTimesOut) {
  zu::test::LogCapture quiet;
  const int modes[] = {ZU_SOCK_RECV_PLAIN, ZU_SOCK_RECV_MESSAGE, ZU_SOCK_RECV_PEEK};
  for (int mode : modes) {
    SCOPED_TRACE(mode);
    SocketPair pair;
    if (send(pair.peer.get(), "!", 1, MSG_OOB) != 1) GTEST_SKIP() << "no out-of-band data on local sockets";
    char rxbuf[16];
    int rxlen = 77;
    int result = -2;
    timeval wait = {0, 100000};

    EXPECT_TRUE(returns_in_time(
        [&] { result = zu_sock_recv(pair.ours.get(), "zud_test", rxbuf, sizeof rxbuf, &rxlen, &wait, mode); },
        [&] { put(pair.peer.get(), std::string("release", 8)); }));
    EXPECT_EQ(result, 1);
    EXPECT_EQ(rxlen, 0);
    EXPECT_EQ(wait.tv_sec, 0);
    EXPECT_EQ(wait.tv_usec, 0);
  }
}

}  // namespace
