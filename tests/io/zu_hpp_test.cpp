// zu.hpp's owning descriptor and message reader, on real socket pairs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <string>
#include <thread>

#include "socket_helpers.h"
#include "support/log_capture.h"
#include "zu/zu.hpp"

namespace zu::test {
namespace {

using Result = zu::message_reader::result;

void send_bytes(int fd, const std::string &bytes) {
  ASSERT_EQ(send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
}

// Messages far longer than a receive's buffer, one of them arriving in
// parts with pauses between, come back whole and in order; what follows a
// message stays for the next call.
TEST(MessageReader, PutsTheLongMessagesPiecesBackTogether) {
  LogCapture quiet;
  SocketPair pair;
  const std::string first(5000, 'a'), second = "zureset=", third = std::string(3000, 'b') + "c";
  send_bytes(pair.peer.get(), first + '\0' + second + '\0');
  std::thread slow([&] {
    for (size_t at = 0; at < third.size(); at += 1000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      send_bytes(pair.peer.get(), third.substr(at, 1000));
    }
    send_bytes(pair.peer.get(), std::string(1, '\0'));
  });
  zu::message_reader reader(pair.ours.get(), "reader");
  std::string text = "left over";
  EXPECT_EQ(reader.receive(text), Result::message);
  EXPECT_EQ(text, first);
  EXPECT_EQ(reader.receive(text), Result::message);
  EXPECT_EQ(text, second);
  EXPECT_EQ(reader.receive(text), Result::message);
  EXPECT_EQ(text, third);
  slow.join();
  send_bytes(pair.peer.get(), std::string(1, '\0'));
  EXPECT_EQ(reader.receive(text), Result::message);
  EXPECT_EQ(text, "");
  pair.peer.reset();
  EXPECT_EQ(reader.receive(text), Result::ended);
}

// The bound counts characters: max_length of them pass, one more does not.
TEST(MessageReader, RefusesAMessagePastItsBound) {
  LogCapture quiet;
  SocketPair pair;
  zu::message_reader reader(pair.ours.get(), "reader", 2000);
  std::string text;
  send_bytes(pair.peer.get(), std::string(2000, 'a') + '\0');
  EXPECT_EQ(reader.receive(text), Result::message);
  EXPECT_EQ(text.size(), 2000u);
  send_bytes(pair.peer.get(), std::string(2001, 'a') + '\0');
  EXPECT_EQ(reader.receive(text), Result::too_long);
  EXPECT_EQ(text, "");
}

// A time-out in the middle of a message keeps what came: the next call
// goes on with it.
TEST(MessageReader, KeepsAMessageBegunOverATimeOut) {
  LogCapture quiet;
  SocketPair pair;
  zu::message_reader reader(pair.ours.get(), "reader");
  std::string text;
  timeval none{0, 0};
  EXPECT_EQ(reader.receive(text, &none), Result::timed_out);
  send_bytes(pair.peer.get(), std::string(1500, 'a'));
  timeval brief{0, 50000};
  EXPECT_EQ(reader.receive(text, &brief), Result::timed_out);
  EXPECT_EQ(text, "");
  send_bytes(pair.peer.get(), std::string(500, 'b') + '\0');
  timeval ample{5, 0};
  EXPECT_EQ(reader.receive(text, &ample), Result::message);
  EXPECT_EQ(text, std::string(1500, 'a') + std::string(500, 'b'));
}

// On a non-blocking socket a message that has not wholly arrived is kept
// over the calls that find nothing more pending, and comes back whole.
TEST(MessageReader, KeepsAMessageBegunOnANonBlockingSocket) {
  LogCapture quiet;
  SocketPair pair;
  ASSERT_EQ(fcntl(pair.ours.get(), F_SETFL, fcntl(pair.ours.get(), F_GETFL) | O_NONBLOCK), 0);
  zu::message_reader reader(pair.ours.get(), "reader");
  std::string text = "left over";
  EXPECT_EQ(reader.receive(text), Result::would_block);
  EXPECT_EQ(text, "");
  send_bytes(pair.peer.get(), std::string(1500, 'a'));
  EXPECT_EQ(reader.receive(text), Result::would_block);
  EXPECT_EQ(reader.receive(text), Result::would_block);
  EXPECT_EQ(text, "");
  send_bytes(pair.peer.get(), std::string(500, 'b') + '\0' + "zureset=" + '\0');
  EXPECT_EQ(reader.receive(text), Result::message);
  EXPECT_EQ(text, std::string(1500, 'a') + std::string(500, 'b'));
  EXPECT_EQ(reader.receive(text), Result::message);
  EXPECT_EQ(text, "zureset=");
  pair.peer.reset();
  EXPECT_EQ(reader.receive(text), Result::ended);
}

bool is_closed(int fd) { return fcntl(fd, F_GETFD) < 0 && errno == EBADF; }

TEST(UniqueFd, ClosesWhatItOwnsOnceAndMovesOwnership) {
  int fds[2];
  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  {
    zu::unique_fd owner(fds[0]);
    EXPECT_TRUE(owner);
    zu::unique_fd moved(std::move(owner));
    EXPECT_FALSE(owner);
    EXPECT_EQ(owner.get(), -1);
    EXPECT_EQ(moved.get(), fds[0]);
    zu::unique_fd assigned(fds[1]);
    assigned = std::move(moved);  // closes fds[1], takes fds[0]
    EXPECT_TRUE(is_closed(fds[1]));
    EXPECT_EQ(assigned.get(), fds[0]);
    zu::unique_fd &same = assigned;
    assigned = std::move(same);
    EXPECT_EQ(assigned.get(), fds[0]);
    assigned.reset(fds[0]);
    EXPECT_FALSE(is_closed(fds[0]));
    EXPECT_FALSE(owner);
    owner = zu::unique_fd();
  }
  EXPECT_TRUE(is_closed(fds[0]));

  ASSERT_EQ(pipe2(fds, O_CLOEXEC), 0);
  {
    zu::unique_fd owner(fds[0]);
    EXPECT_EQ(owner.release(), fds[0]);
    EXPECT_EQ(owner.get(), -1);
    owner.reset(fds[1]);
    owner.reset();
    EXPECT_TRUE(is_closed(fds[1]));
  }
  EXPECT_FALSE(is_closed(fds[0]));
  close(fds[0]);
}

}  // namespace
}  // namespace zu::test
