/*
 * Checks zu_sock_send, zu_sock_recv and zu_sock_recv_buf_clear on real local sockets, mostly
 * connected pairs: the result, errno, the bytes moved, the time spent and the exact log lines. A
 * typical test makes the pair, starts a recorder, feeds the peer with put, makes the call and then
 * uses drain to see what is left; drain consumes what it reads, so it has to come after the call.
 * A receive gives 0 for data, 1 for a time-out and -1 for a closed peer or a failure, and rxlen
 * tells the last two apart further. Its time-out is both input and output, so a test that reuses
 * one has to fill it again when it needs a fresh wait. Small helpers build the expected log lines,
 * so that a change of wording is made in one place.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/resource.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "socket_helpers.h"
#include "support/emulation.h"
#include "support/properties.h"
#include "support/slot_recorder.h"
#include "zu/io.h"

namespace {

using namespace std::chrono_literals;
using zu::test::SlotLine;
using zu::test::SlotRecorder;
using zu::test::SocketPair;
using zu::test::UniqueFd;

// The name given to the calls appears in their log lines and also affects the slot: the name
// zud_dns in a later test moves some lines to slot 2.
constexpr const char *kName = "zud_test";

SlotLine skt(int slot, int priority, const std::string &message) {
  return zu::test::tagged(slot, priority, "[SKT]", message);
}

std::string socket_of(const char *name, int fd) {
  return std::string("socket[") + name + "]-fd:" + std::to_string(fd);
}

// The slot is a parameter because receive lines of the DNS socket are expected on slot 2.
SlotLine rx_data(const char *name, int fd, int len, int slot = 1) {
  return skt(slot, ZU_LOG_INFO, "Rx from " + socket_of(name, fd) + ", len:" + std::to_string(len));
}
// Takes no slot: a time-out is expected on slot 1 for the DNS socket too, and so are the data
// lines below.
SlotLine rx_timeout(const char *name, int fd) {
  return skt(1, ZU_LOG_INFO, "Rx from " + socket_of(name, fd) + " timeout");
}
SlotLine rx_closed(const char *name, int fd, int slot = 1) {
  return skt(slot, ZU_LOG_INFO, "Rx from " + socket_of(name, fd) + " closed");
}
SlotLine data(const std::string &text) { return skt(1, ZU_LOG_INFO, "Data:[" + text + "]"); }

// Formats with %p so that a null pointer comes out as the C library prints it, "(nil)" in the DNS
// test's expected line.
std::string pointer_text(const void *p) {
  char text[32];
  snprintf(text, sizeof text, "%p", p);
  return text;
}

void put(int fd, const std::string &bytes) {
  // A failed ASSERT leaves only this helper, not the test that called it; the test is still marked
  // as failed.
  ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
}

// Bytes pending on fd, taken out without blocking.
std::string drain(int fd) {
  // Reading stops at the first result that is not positive: nothing pending, a closed peer or an
  // error. An empty string therefore does not tell these apart.
  std::string all;
  char buf[4096];
  ssize_t n;
  while ((n = recv(fd, buf, sizeof buf, MSG_DONTWAIT)) > 0) all.append(buf, static_cast<size_t>(n));
  return all;
}

// Would overflow for seconds near the largest time_t, which is why NearMaximumTimeOut compares the
// two fields separately.
long long us_of(const timeval &t) { return t.tv_sec * 1000000LL + t.tv_usec; }

// ---- send -----------------------------------------------------------------

// The empty text is a message too: its NUL alone.
TEST(SockSend, TextIsSentWithItsNul) {
  for (std::string text : {"abc", ""}) {
    SCOPED_TRACE(text);
    SocketPair pair;
    SlotRecorder log;

    // Length 0 makes the call measure the text itself and include the NUL: "abc" goes out as 4
    // bytes and the empty text as 1.
    EXPECT_EQ(zu_sock_send(pair.ours.get(), kName, text.c_str(), 0), 0);

    EXPECT_EQ(drain(pair.peer.get()), text + '\0');
    EXPECT_EQ(log.lines(), (std::vector<SlotLine>{
                               skt(1, ZU_LOG_INFO, "Tx to " + socket_of(kName, pair.ours.get()) +
                                                       ", len:" + std::to_string(text.size() + 1)),
                               data(text.c_str()),
                           }));
  }
}

TEST(SockSend, ExplicitLengthSendsThoseBytesAndNoDataLine) {
  SocketPair pair;
  SlotRecorder log;

  // With an explicit length the three bytes go out as they are, without a NUL, and only the Tx
  // line is logged.
  EXPECT_EQ(zu_sock_send(pair.ours.get(), kName, "abc", 3), 0);

  EXPECT_EQ(drain(pair.peer.get()), "abc");
  EXPECT_EQ(log.lines(), std::vector<SlotLine>{skt(1, ZU_LOG_INFO, "Tx to " + socket_of(kName, pair.ours.get()) + ", len:3")});
}

TEST(SockSend, InvalidArgumentsSendNothing) {
  SocketPair pair;
  const char *text = "abc";
  struct Case {
    int fd;
    const char *txbuf;
    int error;
  };
  // Each case has one bad argument and one good one, so the errno shows which check refused it:
  // EBADF for the descriptor, EINVAL for the null text.
  for (const Case &c : {Case{-1, text, EBADF}, Case{pair.ours.get(), nullptr, EINVAL}}) {
    SCOPED_TRACE(c.fd);
    SlotRecorder log;
    errno = 0;
    EXPECT_EQ(zu_sock_send(c.fd, kName, c.txbuf, 0), -1);
    EXPECT_EQ(errno, c.error);
    EXPECT_EQ(log.lines(), std::vector<SlotLine>{skt(1, ZU_LOG_WARN, "(WARNING) Tx Error: invalid socket[zud_test]-fd:" +
                                                                      std::to_string(c.fd) + " or txbuf[" +
                                                                      pointer_text(c.txbuf) + "]")});
  }
  // Checked once after both cases: the pair's own descriptor was valid in the second, so bytes
  // sent by mistake would be waiting here.
  EXPECT_EQ(drain(pair.peer.get()), "");
}

TEST(SockSend, ShortOrFailedSendIsReported) {
  // An unconnected socket refuses the send without raising SIGPIPE.
  UniqueFd unconnected(socket(AF_UNIX, SOCK_STREAM, 0));
  int fd = unconnected.get();
  SlotRecorder log;

  errno = 0;
  EXPECT_EQ(zu_sock_send(fd, kName, "abc", 0), -1);
  EXPECT_EQ(errno, ENOTCONN);

  // The Tx and data lines are expected although nothing went out, followed by the warning. The
  // length is 4 because the NUL counts, and rtn is -1 because no byte was sent.
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{
                             skt(1, ZU_LOG_INFO, "Tx to " + socket_of(kName, fd) + ", len:4"),
                             data("abc"),
                             skt(1, ZU_LOG_WARN, "(WARNING) Tx to " + socket_of(kName, fd) +
                                                     " failed, length should be 4, rtn: -1"),
                         }));
}

// A non-blocking socket takes what its buffer holds, then refuses the rest:
// the warning line tells how much of the message went out.
TEST(SockSend, SendFailingPartWayTellsTheBytesSent) {
  SocketPair pair;
  fcntl(pair.ours.get(), F_SETFL, O_NONBLOCK);
  // 4 MiB, meant to be more than the socket's buffers take while nobody reads. The two assertions
  // on the sent size below confirm that the send really stopped part way.
  const std::string message(4 << 20, 'm');
  SlotRecorder log;

  errno = 0;
  EXPECT_EQ(zu_sock_send(pair.ours.get(), kName, message.c_str(), static_cast<int>(message.size())), -1);
  EXPECT_EQ(errno, EAGAIN);

  // Counts what actually reached the peer; the number in the warning has to match it exactly,
  // which a plain -1 would not.
  size_t sent = drain(pair.peer.get()).size();
  ASSERT_GT(sent, 0u);
  ASSERT_LT(sent, message.size());
  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], skt(1, ZU_LOG_WARN, "(WARNING) Tx to " + socket_of(kName, pair.ours.get()) +
                                              " failed, length should be " + std::to_string(message.size()) +
                                              ", rtn: " + std::to_string(sent)));
}

// A text of 2^32 + 9 characters, with its NUL one more than the int that
// counts the bytes sent can hold: refused whole. The text is one 4 MiB block
// of memory mapped again and again, then a NUL.
TEST(SockSend, TextLongerThanTheLargestLengthIsRefused) {
  if (sizeof(size_t) < 8) GTEST_SKIP() << "no text of 2^32 characters in a 32-bit address space";
  constexpr size_t kBlock = 4 << 20;
  // With its NUL the text has 2^32 + 10 bytes. Cut to 32 bits that is 10, so a length check made
  // after a conversion to int would see a small valid message.
  constexpr size_t kLength = static_cast<size_t>((uint64_t{1} << 32) + 9);  // 9 where skipped
  // 2^32 bytes fill 1024 blocks of 4 MiB, and one more block holds the last 9 characters and the
  // NUL: 1025 in all.
  constexpr size_t kBlocks = kLength / kBlock + 1;
  int block = memfd_create("zu_long_text", MFD_CLOEXEC);
  ASSERT_GE(block, 0);
  ASSERT_EQ(ftruncate(block, kBlock), 0);
  // Reserves one range of addresses without backing memory. The MAP_FIXED mappings below replace
  // parts of this range only, so they cannot hit anything else mapped in the process.
  void *reserved = mmap(nullptr, kBlocks * kBlock, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (reserved == MAP_FAILED) {
    close(block);
    GTEST_SKIP() << "no 4 GiB of address space";
  }
  auto *text = static_cast<char *>(reserved);
  for (size_t i = 0; i < kBlocks; ++i) {
    // Each mapping shows the same file from offset 0, so over 4 GiB of text costs 4 MiB of memory,
    // and a write through one block appears in all of them.
    ASSERT_NE(mmap(text + i * kBlock, kBlock, PROT_READ | PROT_WRITE, MAP_SHARED | MAP_FIXED, block, 0), MAP_FAILED);
  }
  memset(text, 'a', kBlock);  // every block shows these bytes
  // kLength % 4096 is 9, so end minus 9 is a multiple of 4096 from the start of the text, as
  // MAP_FIXED needs for a page of that size.
  char *end = text + kLength;
  // The NUL goes into a private page of its own, so that no block holds it.
  ASSERT_NE(mmap(end - (kLength % 4096), 4096, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_FIXED | MAP_ANONYMOUS, -1, 0),
            MAP_FAILED);
  // The new private page starts as zeros. Without these 9 characters the text would already end at
  // 2^32.
  memset(end - (kLength % 4096), 'a', kLength % 4096);
  *end = '\0';

  SocketPair pair;
  SlotRecorder log;
  errno = 0;
  int result = zu_sock_send(pair.ours.get(), kName, text, 0);
  // Saved at once, since munmap and close may change errno before it is compared.
  int error = errno;
  munmap(reserved, kBlocks * kBlock);
  close(block);

  EXPECT_EQ(result, -1);
  EXPECT_EQ(error, EMSGSIZE);
  EXPECT_EQ(drain(pair.peer.get()), "");
  // The warning is the only line: no Tx or data line comes first, and it shows the full length,
  // 4294967306, not one cut to an int.
  EXPECT_EQ(log.lines(), std::vector<SlotLine>{skt(1, ZU_LOG_WARN, "(WARNING) Tx to " + socket_of(kName, pair.ours.get()) +
                                                                       " failed, length should be " +
                                                                       std::to_string(kLength + 1) + ", rtn: -1")});
}

// ---- receive modes --------------------------------------------------------

// One receive of a case: the bytes the peer sends first, the mode, and what
// the receive must give: rxlen, and the first bytes of the buffer (which
// starts filled with 'X').
struct Receive {
  // When empty, nothing is sent and the receive has to live on bytes that earlier receives of the
  // case left queued.
  std::string sent;
  int mode;
  int rxlen;
  // Only as many bytes as this string has are compared. A final X in it shows that the call wrote
  // nothing past the data, while a final NUL in message mode shows that one was added or received.
  std::string buffer;
};

struct ModeCase {
  const char *name;
  // At most rxbuf_len - 1 bytes are taken in each mode: a buffer of 8 gives 7 of the 13 pending
  // bytes, and a buffer of 2 gives a single byte.
  int rxbuf_len;
  // Run in order on one socket and one buffer. With a buffer of 5, "abcdefgh" and its NUL come as
  // "abcd" with rxlen 4, "efgh" with 4, and then the NUL alone with 1. A NUL that was received is
  // counted in rxlen; one that the call added is not.
  std::vector<Receive> receives;
  std::string queued;  // what the socket still holds afterwards
};

using namespace std::string_literals;

// A message is taken up to its NUL, and comes in pieces (each a text
// inside the buffer, counted without a NUL) when it does not fit or has not
// wholly arrived; plain mode takes what is pending and adds no NUL; peek
// mode, and any other mode, leaves the bytes queued.
const ModeCase kModeCases[] = {
    {"message takes exactly one", 64,
     {{"first\0second\0"s, ZU_SOCK_RECV_MESSAGE, 6, "first\0"s}, {"", ZU_SOCK_RECV_MESSAGE, 7, "second\0"s}}, ""},
    {"plain takes all without NUL", 64, {{"first\0second\0"s, ZU_SOCK_RECV_PLAIN, 13, "first\0second\0X"s}}, ""},
    {"peek and other modes leave it queued", 8,
     {{"first\0second\0"s, ZU_SOCK_RECV_PEEK, 7, "first\0sX"s}, {"", 7, 7, "first\0sX"s}, {"", -1, 7, "first\0sX"s}},
     "first\0second\0"s},
    {"message in pieces", 5,
     {{"abcdefgh\0"s, ZU_SOCK_RECV_MESSAGE, 4, "abcd\0"s},
      {"", ZU_SOCK_RECV_MESSAGE, 4, "efgh\0"s},
      {"", ZU_SOCK_RECV_MESSAGE, 1, "\0"s},
      {"xy", ZU_SOCK_RECV_MESSAGE, 2, "xy\0"s},
      {"z\0"s, ZU_SOCK_RECV_MESSAGE, 2, "z\0"s}},
     ""},
    {"smallest buffer", 2,
     {{"ab", ZU_SOCK_RECV_PEEK, 1, "aX"},
      {"", ZU_SOCK_RECV_PLAIN, 1, "aX"},
      {"", ZU_SOCK_RECV_PLAIN, 1, "bX"},
      {"\0"s, ZU_SOCK_RECV_MESSAGE, 1, "\0\0"s}},
     ""},
};

TEST(SockRecv, Modes) {
  constexpr int kGuard = 4;  // bytes behind the buffer that must stay 'X'
  for (const ModeCase &c : kModeCases) {
    SCOPED_TRACE(c.name);
    SocketPair pair;
    int fd = pair.ours.get();
    // Filled once for each case and not between its receives, so later receives of a case see what
    // earlier ones left in the buffer.
    std::vector<char> memory(static_cast<size_t>(c.rxbuf_len + kGuard), 'X');
    std::vector<SlotLine> expected_log;
    SlotRecorder log;
    for (size_t i = 0; i < c.receives.size(); ++i) {
      const Receive &r = c.receives[i];
      SCOPED_TRACE("receive " + std::to_string(i));
      if (!r.sent.empty()) put(pair.peer.get(), r.sent);
      // A value no receive gives, so a call that forgets to set rxlen is noticed.
      int rxlen = -7;
      // Without a time-out the receive blocks, so each step needs pending bytes, either sent just
      // above or left by the step before; otherwise the test would hang.
      EXPECT_EQ(zu_sock_recv(fd, kName, memory.data(), c.rxbuf_len, &rxlen, nullptr, r.mode), 0);
      EXPECT_EQ(rxlen, r.rxlen);
      EXPECT_EQ(std::string(memory.data(), r.buffer.size()), r.buffer);
      EXPECT_EQ(std::string(memory.end() - kGuard, memory.end()), std::string(kGuard, 'X'));
      expected_log.push_back(rx_data(kName, fd, r.rxlen));
      // Only message mode logs the text. c_str() cuts the expected buffer at its first NUL, so the
      // piece that is a lone NUL is expected as an empty data line.
      if (r.mode == ZU_SOCK_RECV_MESSAGE) expected_log.push_back(data(r.buffer.c_str()));
    }
    EXPECT_EQ(drain(fd), c.queued);
    EXPECT_EQ(log.lines(), expected_log);
  }
}

// ---- receive failures -----------------------------------------------------

TEST(SockRecv, InvalidArgumentsLeaveRxlenAlone) {
  SocketPair pair;
  int fd = pair.ours.get();
  // A complete message is waiting, so a call that went on in spite of a bad argument would take
  // it; the drain at the end shows it untouched.
  put(pair.peer.get(), std::string("abc\0", 4));
  char rxbuf[8];
  int rxlen = 77;
  struct Case {
    int fd;
    char *rxbuf;
    int rxbuf_len;
    int *rxlen;
    int error;
  };
  // One argument is bad in each case. The lengths 1, 0 and -5 mark the lower limit: 2 is the
  // smallest buffer accepted, room for one byte and a NUL.
  const Case cases[] = {
      {-1, rxbuf, 8, &rxlen, EBADF},    {fd, nullptr, 8, &rxlen, EINVAL}, {fd, rxbuf, 8, nullptr, EINVAL},
      {fd, rxbuf, 1, &rxlen, EINVAL},   {fd, rxbuf, 0, &rxlen, EINVAL},   {fd, rxbuf, -5, &rxlen, EINVAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(std::to_string(c.fd) + " " + std::to_string(c.rxbuf_len));
    SlotRecorder log;
    timeval wait = {0, 0};
    errno = 0;
    EXPECT_EQ(zu_sock_recv(c.fd, kName, c.rxbuf, c.rxbuf_len, c.rxlen, &wait, ZU_SOCK_RECV_MESSAGE), -1);
    EXPECT_EQ(errno, c.error);
    // Refused arguments leave rxlen alone, unlike a failed wait, which sets it to 0, and a failed
    // receive, which sets it to -1.
    EXPECT_EQ(rxlen, 77);
    // A buffer too small is told by its length, not by the pointers.
    std::string warning = c.rxbuf_len < 2 ? "(WARNING) Rx Error: socket[zud_test]-fd:" + std::to_string(c.fd) +
                                                " rxbuf_len:" + std::to_string(c.rxbuf_len) + ", below 2"
                                          : "(WARNING) Rx Error: invalid socket[zud_test]-fd:" + std::to_string(c.fd) +
                                                " or rxbuf[" + pointer_text(c.rxbuf) + "] or rxlen[" +
                                                pointer_text(c.rxlen) + "]";
    EXPECT_EQ(log.lines(), std::vector<SlotLine>{skt(1, ZU_LOG_WARN, warning)});
  }
  EXPECT_EQ(drain(fd), std::string("abc\0", 4));
}

TEST(SockRecv, PeerClosed) {
  // Runs with and without a time-out, since a closed peer also ends a wait and must then be
  // reported as closed and not as a time-out.
  for (bool with_wait : {false, true}) {
    SCOPED_TRACE(with_wait);
    SocketPair pair;
    int fd = pair.ours.get();
    pair.peer.reset();
    SlotRecorder log;
    char rxbuf[8];
    int rxlen = 77;
    timeval wait = {1, 0};

    EXPECT_EQ(zu_sock_recv(fd, kName, rxbuf, sizeof rxbuf, &rxlen, with_wait ? &wait : nullptr, ZU_SOCK_RECV_MESSAGE),
              -1);

    EXPECT_EQ(rxlen, 0);
    EXPECT_EQ(log.lines(), std::vector<SlotLine>{rx_closed(kName, fd)});
  }
}

TEST(SockRecv, ReceiveError) {
  UniqueFd unconnected(socket(AF_UNIX, SOCK_STREAM, 0));
  int fd = unconnected.get();
  SlotRecorder log;
  char rxbuf[8];
  int rxlen = 77;

  errno = 0;
  EXPECT_EQ(zu_sock_recv(fd, kName, rxbuf, sizeof rxbuf, &rxlen, nullptr, ZU_SOCK_RECV_PLAIN), -1);
  EXPECT_EQ(errno, EINVAL);  // what Linux gives for a stream socket never connected

  // Distinguishes a failed receive from a closed peer: both return -1, but the closed peer gives
  // rxlen 0.
  EXPECT_EQ(rxlen, -1);
  EXPECT_EQ(log.lines(), std::vector<SlotLine>{skt(1, ZU_LOG_WARN,
                                                   "(WARNING) Rx from " + socket_of(kName, fd) + " failed ... !!!")});
}

TEST(SockRecv, FailedWaitIsSilent) {
  SocketPair pair;
  int closed_fd;
  {
    // Gives a number that was valid a moment ago: the duplicate is closed at the end of this
    // block, while the pair itself stays open for the other cases.
    UniqueFd probe(dup(pair.ours.get()));
    closed_fd = probe.get();
  }
  struct Case {
    const char *name;
    int fd;
    timeval wait;
    int error;
  };
  const Case cases[] = {
      {"descriptor not open", closed_fd, {1, 0}, EBADF},
      {"negative seconds", pair.ours.get(), {-1, 0}, EINVAL},
      {"negative microseconds", pair.ours.get(), {0, -1}, EINVAL},
  };
  for (Case c : cases) {
    SCOPED_TRACE(c.name);
    SlotRecorder log;
    char rxbuf[8];
    int rxlen = 77;
    // The call may write to its time-out, so it gets a copy and the original stays available for
    // the comparison below.
    timeval wait = c.wait;
    errno = 0;
    EXPECT_EQ(zu_sock_recv(c.fd, kName, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_PLAIN), -1);
    EXPECT_EQ(errno, c.error);
    // The failure comes before any receive, so rxlen is 0 and not the -1 of a failed receive, and
    // no line is logged.
    EXPECT_EQ(rxlen, 0);
    EXPECT_TRUE(log.lines().empty());
    // A refused time-out is handed back as it was.
    if (c.wait.tv_sec < 0 || c.wait.tv_usec < 0) {
      EXPECT_EQ(wait.tv_sec, c.wait.tv_sec);
      EXPECT_EQ(wait.tv_usec, c.wait.tv_usec);
    }
  }
}

// ---- time-outs ------------------------------------------------------------

TEST(SockRecv, WaitRunsOutAndLeavesNoTime) {
  // A zero time-out only looks for pending data and returns; the second one really waits for 20
  // ms.
  for (timeval requested : {timeval{0, 0}, timeval{0, 20000}}) {
    SCOPED_TRACE(requested.tv_usec);
    SocketPair pair;
    int fd = pair.ours.get();
    SlotRecorder log;
    char rxbuf[8];
    int rxlen = 77;
    timeval wait = requested;

    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(zu_sock_recv(fd, kName, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_MESSAGE), 1);
    auto elapsed = std::chrono::steady_clock::now() - start;

    // The wait may not end early. The upper limit of one second is generous, because a loaded
    // machine can resume the test late.
    EXPECT_GE(elapsed, std::chrono::microseconds(requested.tv_usec));
    EXPECT_LT(elapsed, 1s);
    EXPECT_EQ(rxlen, 0);
    EXPECT_EQ(us_of(wait), 0);
    EXPECT_EQ(log.lines(), std::vector<SlotLine>{rx_timeout(kName, fd)});
  }
}

TEST(SockRecv, TimeLeftIsWrittenBack) {
  SocketPair pair;
  int fd = pair.ours.get();
  char rxbuf[8];
  int rxlen = 0;
  zu::test::LogCapture quiet;

  // Data already pending: almost all of the time is left.
  put(pair.peer.get(), "a");
  // With the byte already pending the call should return at once, so more than 4 of the 5 seconds
  // must be left.
  timeval wait = {5, 0};
  EXPECT_EQ(zu_sock_recv(fd, kName, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_PLAIN), 0);
  EXPECT_GT(us_of(wait), 4000000);
  EXPECT_LE(us_of(wait), 5000000);

  // Data after about 30 ms: the wait took that time off.
  std::thread writer([&] {
    std::this_thread::sleep_for(30ms);
    put(pair.peer.get(), "b");
  });
  wait = {0, 1500000};  // microseconds beyond a second count as seconds
  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zu_sock_recv(fd, kName, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_PLAIN), 0);
  // Spans more than the call's own wait. If 30000 is measured, at least 1469999 microseconds must
  // be left, the extra 1 covering the rounding.
  auto waited = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
  // Joined before the early return for emulation below, since destroying a thread that is still
  // joinable ends the program.
  writer.join();
  EXPECT_EQ(rxbuf[0], 'b');
  // The time left comes back in normal form: 1500000 microseconds less about 30000 is 1 second and
  // 470000 microseconds.
  EXPECT_LT(wait.tv_usec, 1000000);
  // The call's own wait lies within the span measured here; both are cut to
  // whole microseconds.
  EXPECT_GE(us_of(wait), 1500000 - waited.count() - 1);
  EXPECT_LE(us_of(wait), 1500000);
  if (zu::test::emulated()) return;  // either thread may be held back for any time
  EXPECT_GT(waited.count(), 10000);
  EXPECT_NEAR(us_of(wait), 1500000 - waited.count(), 10000);
}

// The largest time-out there is, its microseconds carried into seconds: the
// wait neither overflows nor gives up, and writes back about as much time.
TEST(SockRecv, NearMaximumTimeOut) {
  constexpr time_t kMax = std::numeric_limits<time_t>::max();
  SocketPair pair;
  int fd = pair.ours.get();
  char rxbuf[8];
  int rxlen = 0;
  zu::test::LogCapture quiet;
  // The first is the largest normal time-out. The second would carry one second past the largest
  // time_t, so the carry must not wrap. The third carries to exactly the first.
  for (timeval requested : {timeval{kMax, 999999}, timeval{kMax, 1999999}, timeval{kMax - 1, 1999999}}) {
    SCOPED_TRACE(std::to_string(requested.tv_usec));
    put(pair.peer.get(), "a");
    timeval wait = requested;
    EXPECT_EQ(zu_sock_recv(fd, kName, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_PLAIN), 0);
    EXPECT_EQ(rxlen, 1);
    // Leaves two seconds of room for the time spent and for the way the carry is limited; a
    // wrapped value would be far below.
    EXPECT_GE(wait.tv_sec, kMax - 2);
    EXPECT_GE(wait.tv_usec, 0);
    EXPECT_LT(wait.tv_usec, 1000000);
  }
  // Nothing pending: the wait goes on until the peer closes.
  std::thread closer([&] {
    std::this_thread::sleep_for(30ms);
    pair.peer.reset();
  });
  timeval wait = {kMax, 999999};
  // The result is -1 with rxlen 0, the closed peer, about 30 ms later. A deadline that overflowed
  // into the past would give 1 at once.
  EXPECT_EQ(zu_sock_recv(fd, kName, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_PLAIN), -1);
  closer.join();
  EXPECT_EQ(rxlen, 0);
}

// Descriptors beyond the 1024 of a select set wait just the same.
TEST(SockRecv, DescriptorAbove1024) {
  constexpr int kHigh = 1500;
  rlimit limit;
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
  if (limit.rlim_cur <= kHigh) {
    // Descriptor numbers stay below the limit, so using 1500 needs a limit of 1501. The soft limit
    // can be raised only up to the hard one; if that is too low, the test is skipped below.
    limit.rlim_cur = std::min<rlim_t>(limit.rlim_max, kHigh + 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  if (limit.rlim_cur <= kHigh) GTEST_SKIP() << "descriptor limit " << limit.rlim_max;
  SocketPair pair;
  // dup2 closes whatever was open under that number without notice. From here on, high owns the
  // duplicate, and the pair still owns the original.
  ASSERT_EQ(dup2(pair.ours.get(), kHigh), kHigh);
  UniqueFd high(kHigh);
  SlotRecorder log;
  char rxbuf[16];
  int rxlen = 0;

  // Nothing has been sent yet, so this zero wait must time out; it also leaves the time-out at
  // zero, which is why it is filled again before the second receive.
  timeval wait = {0, 0};
  EXPECT_EQ(zu_sock_recv(kHigh, kName, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_MESSAGE), 1);
  put(pair.peer.get(), std::string("hi\0", 3));
  wait = {1, 0};
  EXPECT_EQ(zu_sock_recv(kHigh, kName, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_MESSAGE), 0);
  EXPECT_STREQ(rxbuf, "hi");
  EXPECT_GT(us_of(wait), 0);

  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{rx_timeout(kName, kHigh), rx_data(kName, kHigh, 3), data("hi")}));
}

// ---- names, builds and the drain -------------------------------------------

TEST(SockTransfer, DnsSocketTrafficGoesToSlotTwo) {
  const char *dns = "zud_dns";
  SocketPair pair;
  int fd = pair.ours.get();
  SlotRecorder log;
  char rxbuf[16];
  int rxlen = 0;
  timeval wait = {0, 0};

  EXPECT_EQ(zu_sock_send(fd, dns, "q", 0), 0);
  put(pair.peer.get(), std::string("a\0", 2));
  EXPECT_EQ(zu_sock_recv(fd, dns, rxbuf, sizeof rxbuf, &rxlen, nullptr, ZU_SOCK_RECV_MESSAGE), 0);
  EXPECT_EQ(zu_sock_recv(fd, dns, rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_MESSAGE), 1);
  EXPECT_EQ(zu_sock_send(fd, dns, nullptr, 0), -1);
  drain(pair.peer.get());  // a peer closing with unread bytes would reset the stream
  pair.peer.reset();
  EXPECT_EQ(zu_sock_recv(fd, dns, rxbuf, sizeof rxbuf, &rxlen, nullptr, ZU_SOCK_RECV_MESSAGE), -1);

  // Only the Tx, Rx and closed lines move to slot 2. The data lines, the time-out and the warning
  // stay on slot 1.
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{
                             skt(2, ZU_LOG_INFO, "Tx to " + socket_of(dns, fd) + ", len:2"),
                             data("q"),
                             rx_data(dns, fd, 2, 2),
                             data("a"),
                             rx_timeout(dns, fd),
                             skt(1, ZU_LOG_WARN, "(WARNING) Tx Error: invalid " + socket_of(dns, fd) + " or txbuf[(nil)]"),
                             rx_closed(dns, fd, 2),
                         }));
}

TEST(SockTransfer, ReleaseBuildLogsNoData) {
  zu::test::ReleaseBuild release;
  SocketPair pair;
  int fd = pair.ours.get();
  SlotRecorder log;
  char rxbuf[16];
  int rxlen = 0;

  EXPECT_EQ(zu_sock_send(fd, kName, "secret", 0), 0);
  put(pair.peer.get(), std::string("key\0", 4));
  EXPECT_EQ(zu_sock_recv(fd, kName, rxbuf, sizeof rxbuf, &rxlen, nullptr, ZU_SOCK_RECV_MESSAGE), 0);

  // The lengths, 7 and 4 with their NULs, are still logged; the two data lines of an ordinary
  // build are missing.
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{skt(1, ZU_LOG_INFO, "Tx to " + socket_of(kName, fd) + ", len:7"),
                                                rx_data(kName, fd, 4)}));
}

// The line the drain logs last, with the result it returns: 1 when its wait ran out, -1 when the
// peer closed.
SlotLine drained(int fd, int result) {
  return skt(1, ZU_LOG_INFO, "zu_sock_recv_buf_clear " + socket_of(kName, fd) + " : " + std::to_string(result));
}

TEST(SockDrain, NothingPendingWaitsOneHundredMilliseconds) {
  SocketPair pair;
  int fd = pair.ours.get();
  SlotRecorder log;

  auto start = std::chrono::steady_clock::now();
  // A drain that finds nothing returns 1, the result of the receive that timed out, so 1 is the
  // normal outcome and not a failure.
  EXPECT_EQ(zu_sock_recv_buf_clear(fd, kName), 1);
  auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_GE(elapsed, 100ms);
  EXPECT_LT(elapsed, 1s);
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{rx_timeout(kName, fd), drained(fd, 1)}));
}

TEST(SockDrain, PendingBytesAreReadThenTheRestOfTheWaitRunsOut) {
  SocketPair pair;
  int fd = pair.ours.get();
  put(pair.peer.get(), std::string(3000, 'd'));
  SlotRecorder log;

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zu_sock_recv_buf_clear(fd, kName), 1);
  auto elapsed = std::chrono::steady_clock::now() - start;

  EXPECT_GE(elapsed, 95ms);
  EXPECT_LT(elapsed, 1s);
  EXPECT_EQ(drain(fd), "");
  // 3000 bytes come in passes of at most 1023: 1023 + 1023 + 954. A fourth pass then finds nothing
  // and times out.
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{rx_data(kName, fd, 1023), rx_data(kName, fd, 1023),
                                                rx_data(kName, fd, 954), rx_timeout(kName, fd), drained(fd, 1)}));
}

TEST(SockDrain, AllPassesShareOneHundredMilliseconds) {
  SocketPair pair;
  int fd = pair.ours.get();
  zu::test::LogCapture quiet;
  // A byte every 30 ms for a second: a drain whose every pass waited afresh
  // would last that second.
  std::atomic<bool> stop{false};
  std::thread trickle([&] {
    // 33 bytes at 30 ms each last about 990 ms, far beyond the 300 ms allowed below. Setting stop
    // ends the thread soon after the drain returns.
    for (int i = 0; i < 33 && !stop; ++i) {
      send(pair.peer.get(), "t", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(30ms);
    }
  });

  auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(zu_sock_recv_buf_clear(fd, kName), 1);
  auto elapsed = std::chrono::steady_clock::now() - start;
  stop = true;
  trickle.join();

  EXPECT_LT(elapsed, 300ms);
}

TEST(SockDrain, PeerClosedEndsAfterOnePass) {
  SocketPair pair;
  int fd = pair.ours.get();
  pair.peer.reset();
  SlotRecorder log;

  EXPECT_EQ(zu_sock_recv_buf_clear(fd, kName), -1);

  // The closed peer ends the drain at the first pass: one closed line, no time-out line, and the
  // drain's own line with -1.
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{rx_closed(kName, fd), drained(fd, -1)}));
}

// ---- over real endpoints --------------------------------------------------

TEST(SockTransfer, RequestAndAnswerBetweenTwoThreads) {
  const std::string name = zu::test::unique_socket_name("exchange");
  zu::test::LogCapture quiet;
  UniqueFd server(zu_sock_server_create(name.c_str(), 0, 1));
  ASSERT_GE(server.get(), 0);

  std::thread daemon([&] {
    UniqueFd peer(accept(server.get(), nullptr, nullptr));
    char rxbuf[64];
    int rxlen = 0;
    // Declared outside the loop, and each receive writes back the time left, so the five seconds
    // are shared by all the waits of this thread.
    timeval wait = {5, 0};
    while (zu_sock_recv(peer.get(), "daemon", rxbuf, sizeof rxbuf, &rxlen, &wait, ZU_SOCK_RECV_MESSAGE) == 0) {
      std::string answer = std::string(rxbuf) + ":ok";
      zu_sock_send(peer.get(), "daemon", answer.c_str(), 0);
    }
  });

  UniqueFd client(zu_sock_client_connect(name.c_str(), 0));
  ASSERT_GE(client.get(), 0);
  EXPECT_EQ(zu_sock_send(client.get(), name.c_str(), "ipsecattach", 0), 0);
  // Sent before any answer is read, so both requests may be queued together; message mode has to
  // split them at the NUL for the daemon to answer each one.
  EXPECT_EQ(zu_sock_send(client.get(), name.c_str(), "zuattach", 0), 0);
  char rxbuf[64];
  int rxlen = 0;
  std::vector<std::string> answers;
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(zu_sock_recv(client.get(), name.c_str(), rxbuf, sizeof rxbuf, &rxlen, nullptr, ZU_SOCK_RECV_MESSAGE), 0);
    answers.emplace_back(rxbuf);
  }
  // Closing the client makes the daemon's next receive return -1, which ends its loop. Joining
  // first would wait until its time-out ran out.
  client.reset();
  daemon.join();

  EXPECT_EQ(answers, (std::vector<std::string>{"ipsecattach:ok", "zuattach:ok"}));
}

}  // namespace
