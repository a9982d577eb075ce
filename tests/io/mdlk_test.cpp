/*
 * Drives zu_mdlk_open, zu_mdlk_read and zu_mdlk_write against a scripted FakeModem and checks
 * results, errno, the device's record and the exact log lines. The fake has to be alive before the
 * open and stay alive until the last call, since its scripts answer the state queries, reads and
 * writes. The read and write tests get their descriptor from open_ready, then set the input or
 * write script, and create a log recorder only afterwards, so that it holds the lines of the call
 * under test alone. Sleeps are recorded and not slept, which lets the back-off tests compare exact
 * waits. The last test runs in a child process, because the call it makes ends the process.
 */
#include <android/log.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "fake_modem.h"
#include "support/properties.h"
#include "support/slot_recorder.h"
#include "zu/io.h"

namespace {

using zu::test::FakeModem;
using zu::test::SlotLine;
using zu::test::SlotRecorder;

// The one request the open may send to the device; the fake's record must hold it once for each
// scripted state.
constexpr unsigned long kQueryModemState = 0x80044301;

SlotLine mdlk(int slot, int priority, const std::string &message) {
  return zu::test::tagged(slot, priority, "[MDLK]", message);
}

// F_GETFD fails with EBADF on a closed descriptor and leaves the device alone. The answer is only
// meaningful while nothing else has been opened since, because a closed number is handed out
// again.
bool is_open(int fd) { return fcntl(fd, F_GETFD) >= 0; }

// A fake modem opened through zu_mdlk_open, ready at the first query; the
// ready line is swallowed.
int open_ready(FakeModem &modem) {
  // Lives until the function returns, so a recorder made by the caller after this call starts
  // without the ready line.
  zu::test::LogCapture quiet;
  // The query succeeds and reports state 2, which ends the open on its first query, without a
  // sleep.
  modem.queries = {{0, 2}};
  return zu_mdlk_open(FakeModem::kPath);
}

TEST(MdlkOpen, WaitsOneSecondPerQueryUntilReady) {
  struct Case {
    const char *name;
    std::vector<int> states;
    size_t sleeps;
  };
  // Each state other than 2 costs one sleep: 0, 1, 1, 2 makes four queries with three sleeps
  // between them.
  const Case cases[] = {{"ready at once", {2}, 0}, {"not ready three times", {0, 1, 1, 2}, 3}};
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SlotRecorder log;
    FakeModem modem;
    // No spare answers are scripted. A query past the script fails, so an open that went on asking
    // after state 2 would return -1 here.
    for (int state : c.states) modem.queries.push_back({0, state});

    int fd = zu_mdlk_open(FakeModem::kPath);

    ASSERT_GE(fd, 0);
    EXPECT_EQ(fd, modem.fd);
    EXPECT_EQ(modem.open_flags, O_RDWR | O_CLOEXEC);
    // Pins the numeric value as well: 0x2 for O_RDWR plus 0x80000 for O_CLOEXEC.
    EXPECT_EQ(modem.open_flags, 0x80002);
    // The open flags above do not contain O_NONBLOCK, so it can only have been set on the
    // descriptor after the open.
    EXPECT_NE(fcntl(fd, F_GETFL) & O_NONBLOCK, 0);
    EXPECT_NE(fcntl(fd, F_GETFD) & FD_CLOEXEC, 0);
    EXPECT_EQ(modem.requests, std::vector<unsigned long>(c.states.size(), kQueryModemState));
    EXPECT_EQ(modem.state_before_query.front(), 0);
    // Compares number and length together: n entries of one second each, and an empty record when
    // the modem is ready at once.
    EXPECT_EQ(modem.sleeps, std::vector<unsigned>(c.sleeps, 1));
    EXPECT_EQ(log.lines(), std::vector<SlotLine>{mdlk(0, ZU_LOG_INFO, "zu_mdlk_open: status:MD ready")});
    close(fd);
  }
}

TEST(MdlkOpen, FailedQueryClosesTheDevice) {
  const std::string failure = "(ERROR) zu_mdlk_open: query md status error:";
  struct Case {
    const char *name;
    std::deque<FakeModem::Query> queries;
    size_t sleeps;
    std::string line;
  };
  // The sleeps count the not-ready answers before the failure. In the second case states 0 and 1
  // cost one sleep each and the failing third query ends the open without another, hence 2.
  const Case cases[] = {
      {"first query fails", {{-1, 0}}, 0, failure + strerror(EIO)},
      {"later query fails", {{0, 0}, {0, 1}, {-1, 0}}, 2, failure + strerror(EIO)},
      // The device reports a failure that sets no errno: the library's own EIO.
      {"negative state", {{0, 1}, {0, -1}}, 1, failure + strerror(EIO)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SlotRecorder log;
    FakeModem modem;
    modem.queries = c.queries;

    // Cleared so that EIO must come from this call. This matters most for the negative state,
    // where the query itself succeeds and leaves errno alone.
    errno = 0;
    EXPECT_EQ(zu_mdlk_open(FakeModem::kPath), -1);
    EXPECT_EQ(errno, EIO);

    // The caller gets only -1, so the fake's own note of the descriptor is the one way to see that
    // it was closed and not leaked.
    EXPECT_FALSE(is_open(modem.fd));
    EXPECT_EQ(modem.sleeps.size(), c.sleeps);
    EXPECT_EQ(log.lines(), std::vector<SlotLine>{mdlk(0, ZU_LOG_ERROR, c.line)});
  }
}

TEST(MdlkOpen, PathThatCannotBeOpened) {
  // No FakeModem is alive here, so the open reaches the real function and ENOENT is the system's
  // own.
  SlotRecorder log;
  errno = 0;
  EXPECT_EQ(zu_mdlk_open("/nonexistent/zu-modem"), -1);
  EXPECT_EQ(errno, ENOENT);
  EXPECT_EQ(log.lines(), std::vector<SlotLine>{mdlk(0, ZU_LOG_ERROR,
                                                    "(ERROR) zu_mdlk_open: Can't open [/nonexistent/zu-modem], fd:-1")});
}

TEST(MdlkOpen, DeviceRefusingNonBlockingModeIsClosed) {
  SlotRecorder log;
  FakeModem modem;
  modem.refuses_nonblocking = true;
  // A ready answer is waiting, so an open that ignored the refused mode would succeed. The empty
  // request list below shows that the mode is set before the first query.
  modem.queries = {{0, 2}};

  errno = 0;
  EXPECT_EQ(zu_mdlk_open(FakeModem::kPath), -1);
  EXPECT_EQ(errno, EBADF);

  EXPECT_FALSE(is_open(modem.fd));
  EXPECT_TRUE(modem.requests.empty());
  EXPECT_EQ(log.lines(), std::vector<SlotLine>{mdlk(0, ZU_LOG_ERROR, std::string("(ERROR) zu_mdlk_open: Can't set fd "
                                                                                 "nonblock:") +
                                                                         strerror(EBADF))});
}

TEST(MdlkRead, OneReadTracedOnSlotTwo) {
  FakeModem modem;
  int fd = open_ready(modem);
  ASSERT_GE(fd, 0);
  // Ten bytes against a buffer of eight: the reads give 8, then 2, then -1 with EAGAIN because the
  // input is used up.
  modem.input = "zuattach=1";
  SlotRecorder log;
  char buf[8];

  EXPECT_EQ(zu_mdlk_read(fd, buf, sizeof buf), 8);
  EXPECT_EQ(std::string(buf, 8), "zuattach");
  EXPECT_EQ(zu_mdlk_read(fd, buf, sizeof buf), 2);
  errno = 0;
  EXPECT_EQ(zu_mdlk_read(fd, buf, sizeof buf), -1);
  EXPECT_EQ(errno, EAGAIN);

  std::vector<SlotLine> expected;
  for (int result : {8, 2, -1}) {
    expected.push_back(mdlk(2, ZU_LOG_INFO, "zu_mdlk_read start"));
    expected.push_back(mdlk(2, ZU_LOG_INFO, "zu_mdlk_read end ret:" + std::to_string(result)));
  }
  EXPECT_EQ(log.lines(), expected);
  close(fd);
}

// A slot function a daemon installed, which changes errno as any library
// call it makes may.
ZU_PRINTF(5, 6) int clobbering_print(int, const char *, const char *, int, const char *, ...) {
  // Differs from the EAGAIN of the empty device, so an errno that leaks out of the printer shows
  // in the comparison.
  errno = EBADMSG;
  return 0;
}

// The errno of a failed read survives the read's own log lines, whatever
// function prints them.
TEST(MdlkRead, ErrnoSurvivesItsLogLines) {
  FakeModem modem;
  int fd = open_ready(modem);
  ASSERT_GE(fd, 0);
  zu::test::LogCapture log;
  zu_log_switch_lv(2);
  char buf[8];
  // The list copies zu_print_lv[2] before the body overwrites the slot: the first pass runs with
  // the printer found there, the second with clobbering_print, which prints nothing and so adds no
  // captured line.
  for (zu_print_fn slot_two : {zu_print_lv[2], clobbering_print}) {
    zu_print_lv[2] = slot_two;
    errno = 0;
    EXPECT_EQ(zu_mdlk_read(fd, buf, sizeof buf), -1);
    EXPECT_EQ(errno, EAGAIN);
  }
  EXPECT_EQ(log.texts().size(), 2u);  // the library's printer's start and end lines
  close(fd);
}

// A negative length, whatever its size, is refused before the device is
// touched: no write, no back-off, no read.
TEST(MdlkChannel, NegativeLengthIsRefused) {
  // INT_MIN is included because it has no positive counterpart in an int, so a check that negates
  // the length would miss it.
  for (int len : {-1, -3, INT_MIN}) {
    SCOPED_TRACE(len);
    FakeModem modem;
    int fd = open_ready(modem);
    ASSERT_GE(fd, 0);
    // Bytes are waiting, so a read that reached the device would take some of them; the unchanged
    // input below rules that out.
    modem.input = "zuattach=1";
    zu::test::LogCapture quiet;
    char buf[16];

    errno = 0;
    EXPECT_EQ(zu_mdlk_read(fd, buf, len), -1);
    EXPECT_EQ(errno, EINVAL);
    errno = 0;
    EXPECT_EQ(zu_mdlk_write(fd, "zuattach:1", len), -1);
    EXPECT_EQ(errno, EINVAL);

    EXPECT_TRUE(modem.offered.empty());
    EXPECT_TRUE(modem.usleeps.empty());
    EXPECT_EQ(modem.input, "zuattach=1");
    close(fd);
  }
}

TEST(MdlkWrite, PartialWriteContinuesWithTheRestAtOnce) {
  FakeModem modem;
  int fd = open_ready(modem);
  ASSERT_GE(fd, 0);
  // The first write takes 3 of 10 bytes, the second is offered the remaining 7. Success is
  // reported as 0, not as a byte count.
  modem.write_results = {3, FakeModem::kTakeAll};
  SlotRecorder log;
  const char line[] = "zuattach:1";

  EXPECT_EQ(zu_mdlk_write(fd, line, 10), 0);

  EXPECT_EQ(modem.offered, (std::vector<std::string>{"zuattach:1", "ttach:1"}));
  EXPECT_EQ(modem.taken, "zuattach:1");
  EXPECT_TRUE(modem.usleeps.empty());
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{
                             mdlk(2, ZU_LOG_INFO, "zu_mdlk_write start"),
                             mdlk(1, ZU_LOG_INFO, "zu_mdlk_write end, ret:3, buf:[zuattach:1](10)"),
                             mdlk(2, ZU_LOG_INFO, "zu_mdlk_write start"),
                             mdlk(1, ZU_LOG_INFO, "zu_mdlk_write end, ret:7, buf:[ttach:1](7)"),
                         }));
  close(fd);
}

// The last byte left by partial writes is written too, at once.
TEST(MdlkWrite, PartialWritesLeavingOneByte) {
  // The writes take 9 then 1, 4 then 5 then 1, and 9 then 0 then 1; the last write of each case
  // lies past the script and takes everything. The zero-byte write in the third case must not
  // cause a sleep.
  const std::deque<int> cases[] = {{9}, {4, 5}, {9, 0}};
  for (const std::deque<int> &results : cases) {
    SCOPED_TRACE(results.size());
    FakeModem modem;
    int fd = open_ready(modem);
    ASSERT_GE(fd, 0);
    modem.write_results = results;
    zu::test::LogCapture quiet;

    EXPECT_EQ(zu_mdlk_write(fd, "zuattach:1", 10), 0);

    EXPECT_EQ(modem.taken, "zuattach:1");
    EXPECT_EQ(modem.offered.back(), "1");
    EXPECT_TRUE(modem.usleeps.empty());
    close(fd);
  }
}

TEST(MdlkWrite, BackoffDoublesOnlyOverConsecutiveFailures) {
  struct Case {
    const char *name;
    std::deque<int> results;
    int len;
    std::vector<unsigned> waits;
  };
  // The wait starts at 100000 and doubles with each failure in a row. Any write that does not
  // fail, even one of zero bytes, starts it again, so -1, 0, -1, 0 waits 100000 twice. No case has
  // five failures in a row, since that ends the process.
  const Case cases[] = {
      {"four failures then success", {-1, -1, -1, -1}, 10, {100000, 200000, 400000, 800000}},
      {"a partial write restarts the back-off",
       {-1, -1, -1, -1, 4, -1, -1, -1, -1},
       10,
       {100000, 200000, 400000, 800000, 100000, 200000, 400000, 800000}},
      {"a zero-byte write does not fail", {-1, 0, -1, 0}, 10, {100000, 100000}},
      {"length 0: one write of nothing", {}, 0, {}},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    FakeModem modem;
    int fd = open_ready(modem);
    ASSERT_GE(fd, 0);
    modem.write_results = c.results;
    zu::test::LogCapture quiet;

    EXPECT_EQ(zu_mdlk_write(fd, "zuattach:1", c.len), 0);

    EXPECT_EQ(modem.usleeps, c.waits);
    EXPECT_EQ(modem.taken, std::string("zuattach:1", c.len));
    close(fd);
  }
}

TEST(MdlkWrite, RetryLinesName) {
  FakeModem modem;
  int fd = open_ready(modem);
  ASSERT_GE(fd, 0);
  modem.write_results = {-1};
  SlotRecorder log;

  // Length 3 covers the NUL of "ab". The log line shows the text up to the NUL but gives the full
  // count, hence [ab](3).
  EXPECT_EQ(zu_mdlk_write(fd, "ab", 3), 0);

  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{
                             mdlk(2, ZU_LOG_INFO, "zu_mdlk_write start"),
                             mdlk(1, ZU_LOG_INFO, "zu_mdlk_write end, ret:-1, buf:[ab](3)"),
                             mdlk(1, ZU_LOG_INFO, "zu_mdlk_write sleep 100000(us) and retry"),
                             mdlk(2, ZU_LOG_INFO, "zu_mdlk_write start"),
                             mdlk(1, ZU_LOG_INFO, "zu_mdlk_write end, ret:3, buf:[ab](3)"),
                         }));
  close(fd);
}

TEST(MdlkWrite, DataLineStaysInsideTheCallersBytes) {
  FakeModem modem;
  int fd = open_ready(modem);
  ASSERT_GE(fd, 0);
  SlotRecorder log;
  // Five bytes of a line followed by bytes that are not the caller's to show.
  const char bytes[] = {'z', 'u', 'o', 'k', '1', 'X', 'Y', 'Z', '\0'};

  // The array has no NUL until after XYZ, so a log line printed without regard to the length would
  // show zuok1XYZ.
  EXPECT_EQ(zu_mdlk_write(fd, bytes, 5), 0);

  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[1], mdlk(1, ZU_LOG_INFO, "zu_mdlk_write end, ret:5, buf:[zuok1](5)"));
  close(fd);
}

TEST(MdlkWrite, ReleaseBuildLogsNoData) {
  zu::test::ReleaseBuild release;
  FakeModem modem;
  int fd = open_ready(modem);
  ASSERT_GE(fd, 0);
  modem.write_results = {-1};
  SlotRecorder log;

  EXPECT_EQ(zu_mdlk_write(fd, "secret", 7), 0);

  // Compared with the five lines of a retry in RetryLinesName, both end lines are gone, for the
  // failed and the successful write alike; the start and retry lines stay.
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{
                             mdlk(2, ZU_LOG_INFO, "zu_mdlk_write start"),
                             mdlk(1, ZU_LOG_INFO, "zu_mdlk_write sleep 100000(us) and retry"),
                             mdlk(2, ZU_LOG_INFO, "zu_mdlk_write start"),
                         }));
  close(fd);
}

// Five failures in a row: four waits, the error line, and exit status 2.
void write_to_a_dead_device() {
  // EXPECT_EXIT matches what the child writes to stderr, so the log is sent there, and the minimum
  // priority is lowered to let the info lines of the waits through.
  __android_log_set_logger(__android_log_stderr_logger);
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  FakeModem modem;
  modem.queries = {{0, 2}};
  int fd = zu_mdlk_open(FakeModem::kPath);
  // A sixth write would succeed: only the exit ends this call.
  modem.write_results = {-1, -1, -1, -1, -1};
  zu_mdlk_write(fd, "zuattach:1", 10);
}

TEST(MdlkWriteDeathTest, FifthConsecutiveFailureExitsWithStatusTwo) {
  // In this style the child runs the test program afresh up to this test instead of continuing
  // from a fork, which avoids trouble with threads that already exist.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The pattern requires the four waits in rising order and then the error line. The 1.5 seconds
  // they add up to are not slept.
  EXPECT_EXIT(write_to_a_dead_device(), testing::ExitedWithCode(2),
              "sleep 100000\\(us\\).*sleep 200000\\(us\\).*sleep 400000\\(us\\).*sleep 800000\\(us\\) and retry"
              ".*\\(ERROR\\) write failed for 5 times! restart daemon");
}

}  // namespace
