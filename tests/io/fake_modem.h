// A fake modem channel device for the tests of the modem channel.
//
// This test program defines its own open, ioctl, read, write, sleep and
// usleep. While a FakeModem is alive they act on the fake device at kPath (and
// the sleeps only record what they were asked); everything else goes to the
// real functions. The library's own calls reach these definitions too, so it
// is tested unchanged and no test waits for real back-off.
#pragma once

#include <sys/types.h>

#include <deque>
#include <string>
#include <vector>

namespace zu::test {

class FakeModem {
 public:
  static constexpr const char *kPath = "/dev/zu-fake-modem";

  // One answer to the modem-state query: a negative result fails the call
  // with EIO, else the state is stored. Queries past the script fail too.
  struct Query {
    int result;
    int state;
  };
  static constexpr int kTakeAll = -2;

  FakeModem();
  ~FakeModem();
  FakeModem(const FakeModem &) = delete;
  FakeModem &operator=(const FakeModem &) = delete;

  // Script, set before the call under test.
  bool refuses_nonblocking = false;  // the device's descriptor rejects F_SETFL
  std::deque<Query> queries;
  // One entry per write: -1 fails with EIO, n >= 0 takes at most n bytes,
  // kTakeAll takes everything; writes past the script take everything.
  std::deque<int> write_results;
  std::string input;  // bytes that reads return; EAGAIN when empty

  // What happened.
  int fd = -1;
  int open_flags = 0;
  std::vector<unsigned long> requests;
  std::vector<int> state_before_query;
  std::vector<std::string> offered;  // the bytes passed to each write
  std::string taken;                 // the bytes the device accepted
  std::vector<unsigned> sleeps;      // sleep() arguments, in seconds
  std::vector<unsigned> usleeps;     // usleep() arguments, in microseconds
};

}  // namespace zu::test
