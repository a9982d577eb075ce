// Socket transfers allocate nothing.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include "log_hooks.h"
#include "support/interpose/allocations.h"
#include "zu/io.h"

namespace zu::test {
namespace {

TEST(SocketAllocation, SendReceiveAndDrainAllocateNothing) {
  int fds[2];
  ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, fds), 0);
  NoOpLogger logger;
  zu_log_enable();
  char buffer[64];
  int length = 0;
  EXPECT_EQ(allocations_of([&] {
              // A length of 0 sends the whole string, as the comparison below shows. The second
              // send leaves bytes behind it, so the clear call still has something to drain.
              zu_sock_send(fds[0], "zud_ims", "zuattach:1,\"ims\",0,0", 0);
              zu_sock_send(fds[0], "zud_ims", "rest", 4);
              timeval timeout{1, 0};
              zu_sock_recv(fds[1], "zud_ims", buffer, sizeof buffer, &length, &timeout, ZU_SOCK_RECV_MESSAGE);
              zu_sock_recv_buf_clear(fds[1], "zud_ims");
            }),
            0);
  EXPECT_STREQ(buffer, "zuattach:1,\"ims\",0,0");
  // Lines reached the logger, so the zero above covers the logging of these calls as well.
  EXPECT_GE(logger.lines(), 4);
  close(fds[0]);
  close(fds[1]);
}

}  // namespace
}  // namespace zu::test
