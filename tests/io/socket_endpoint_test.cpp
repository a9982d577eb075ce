/*
 * Checks zu_sock_server_create and zu_sock_client_connect on real local sockets: the descriptor or
 * -1 returned, errno, the log lines, and whether a refused descriptor was closed. The server call
 * either binds a socket itself (second argument 0) or takes one whose number stands in an
 * ANDROID_SOCKET_ environment variable (1). Where a failure is tested, the recorder starts after
 * the setup, so that it holds the lines of the call under test alone. errno is cleared before a
 * call whose error is checked, as an old value would otherwise pass for a new one.
 */
#include <cutils/sockets.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "socket_helpers.h"
#include "support/slot_recorder.h"
#include "zu/io.h"

namespace {

using zu::test::EnvVar;
using zu::test::is_close_on_exec;
using zu::test::is_listening;
using zu::test::is_open;
using zu::test::SlotLine;
using zu::test::SlotRecorder;
using zu::test::unique_socket_name;
using zu::test::UniqueFd;

// Fixes slot 1 for this file; tagged puts a space after the sub-tag, so message "x" becomes the
// text "[SKT] x".
SlotLine skt(int priority, const std::string &message) { return zu::test::tagged(1, priority, "[SKT]", message); }

// Takes the text from strerror, so the expectation follows the C library the test runs with.
std::string reason(int error) { return std::string(", err:") + strerror(error); }

// fd is the number the log shows, which need not be -1: a variable holding "-3" is expected as
// "fd:-3".
SlotLine open_failure(const std::string &name, int fd, int error) {
  return skt(ZU_LOG_ERROR,
             "(ERROR) cannot open android stream server socket[" + name + "], fd:" + std::to_string(fd) + reason(error));
}

SlotLine connect_failure(const std::string &name, int error) {
  return skt(ZU_LOG_ERROR, "(ERROR) cannot open android domain stream client socket[" + name + "], fd:-1" + reason(error));
}

// A socket as init hands it over: bound, not yet listening, inheritable.
int unlistened_socket(int type = SOCK_STREAM) {
  // Gives every call a fresh name; binding one still held by an earlier socket would fail with
  // EADDRINUSE.
  static int count = 0;
  int fd = socket(AF_UNIX, type, 0);
  std::string name = unique_socket_name("handed_over_" + std::to_string(++count));
  // The name bound here differs from the one given to the server call, which finds the socket by
  // its number in the variable.
  if (fd >= 0 && socket_local_server_bind(fd, name.c_str(), ANDROID_SOCKET_NAMESPACE_ABSTRACT) < 0) {
    close(fd);
    return -1;
  }
  return fd;
}

TEST(SockEndpoint, ServerBoundHereAcceptsAClient) {
  const std::string name = unique_socket_name("bound");
  SlotRecorder log;

  UniqueFd server(zu_sock_server_create(name.c_str(), 0, 4));
  ASSERT_GE(server.get(), 0);
  UniqueFd client(zu_sock_client_connect(name.c_str(), 0));
  ASSERT_GE(client.get(), 0);
  // This accept blocks, so it relies on the assertion above: with no client connected it would not
  // return.
  UniqueFd accepted(accept(server.get(), nullptr, nullptr));

  EXPECT_GE(accepted.get(), 0);
  EXPECT_TRUE(is_listening(server.get()));
  EXPECT_TRUE(is_close_on_exec(server.get()));
  EXPECT_TRUE(is_close_on_exec(client.get()));
  EXPECT_TRUE(log.lines().empty());
}

// A daemon started with its standard input closed gets descriptor 0 for a
// socket: a descriptor like any other.
TEST(SockEndpoint, DescriptorZeroServesLikeAnyOther) {
  const std::string name = unique_socket_name("fd_zero");
  SlotRecorder log;
  UniqueFd saved_stdin(dup(STDIN_FILENO));
  ASSERT_GE(saved_stdin.get(), 0);
  // A new descriptor gets the lowest free number, so the next socket made is descriptor 0.
  close(STDIN_FILENO);
  // Held as plain ints, because number 0 changes hands three times here; an owner would close the
  // restored standard input at the end of the test.
  int server = zu_sock_server_create(name.c_str(), 0, 4);
  UniqueFd listening(dup(server));  // frees descriptor 0 for the client
  close(STDIN_FILENO);
  int client = zu_sock_client_connect(name.c_str(), 0);
  UniqueFd accepted(accept(listening.get(), nullptr, nullptr));
  // Closes the client still on 0 and puts standard input back in one step.
  dup2(saved_stdin.get(), STDIN_FILENO);
  EXPECT_EQ(server, 0);
  EXPECT_EQ(client, 0);
  EXPECT_GE(accepted.get(), 0);
  EXPECT_TRUE(log.lines().empty());
}

TEST(SockEndpoint, NameAlreadyBoundClosesTheNewSocket) {
  const std::string name = unique_socket_name("taken");
  UniqueFd first(zu_sock_server_create(name.c_str(), 0, 4));
  ASSERT_GE(first.get(), 0);
  SlotRecorder log;

  errno = 0;
  EXPECT_EQ(zu_sock_server_create(name.c_str(), 0, 4), -1);
  EXPECT_EQ(errno, EADDRINUSE);

  auto lines = log.lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::string prefix = "(ERROR) Can't bind android stream server socket[" + name + "], fd:";
  std::string text = lines[0].text;
  // rfind with position 0 matches only at the start. It must hold before the text is cut at the
  // length of the prefix.
  ASSERT_EQ(text.rfind(skt(0, prefix).text, 0), 0u) << text;
  // The library has closed the socket by now, so its number can only be read back from the log;
  // stoi stops at the comma of ", err:".
  int fd = std::stoi(text.substr(skt(0, prefix).text.size()));
  // Rebuilds the whole line from that number, so that slot, priority and reason are compared as
  // well.
  EXPECT_EQ(lines[0], skt(ZU_LOG_ERROR, prefix + std::to_string(fd) + reason(EADDRINUSE)));
  EXPECT_FALSE(is_open(fd));
}

TEST(SockEndpoint, ClientWithoutServer) {
  const std::string name = unique_socket_name("nobody");
  SlotRecorder log;
  errno = 0;
  EXPECT_EQ(zu_sock_client_connect(name.c_str(), 0), -1);
  // An abstract name nobody has bound is refused with ECONNREFUSED; a missing socket file would
  // give ENOENT.
  EXPECT_EQ(errno, ECONNREFUSED);
  EXPECT_EQ(log.lines(), std::vector<SlotLine>{connect_failure(name, ECONNREFUSED)});
}

// libcutils cannot make the socket's address and says nothing about why; the
// library tells the caller and the log.
TEST(SockEndpoint, AddressThatCannotBeMade) {
  // A local address has room for 108 bytes on Linux, so 200 characters fit in no namespace.
  const std::string too_long(200, 'n');
  struct Case {
    const char *name;
    std::string socket_name;
    int server_or_ns;  // -1: a server bound here, else the client's namespace
    int error;
  };
  // The last case has a usable name, so its EINVAL can only come from namespace 7.
  const Case cases[] = {
      {"server, name too long", too_long, -1, ENAMETOOLONG},
      {"client, abstract, name too long", too_long, 0, ENAMETOOLONG},
      {"client, reserved, name too long", too_long, 1, ENAMETOOLONG},
      {"client, file system, name too long", too_long, 2, ENAMETOOLONG},
      {"client, unknown namespace", unique_socket_name("ns"), 7, EINVAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    SlotRecorder log;
    errno = 0;
    if (c.server_or_ns < 0) {
      EXPECT_EQ(zu_sock_server_create(c.socket_name.c_str(), 0, 4), -1);
    } else {
      EXPECT_EQ(zu_sock_client_connect(c.socket_name.c_str(), c.server_or_ns), -1);
    }
    EXPECT_EQ(errno, c.error);
    auto lines = log.lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].text.find("[" + c.socket_name + "]"), std::string::npos);
    EXPECT_TRUE(lines[0].text.ends_with(reason(c.error))) << lines[0].text;
  }
}

TEST(SockEndpoint, InitSocketIsMarkedAndListened) {
  const std::string name = unique_socket_name("init");
  UniqueFd handed_over(unlistened_socket());
  ASSERT_GE(handed_over.get(), 0);
  // Without this check the later one could pass although the library had not set the flag.
  ASSERT_FALSE(is_close_on_exec(handed_over.get()));
  // What follows the number is not examined.
  EnvVar variable("ANDROID_SOCKET_" + name, std::to_string(handed_over.get()) + "abc");
  SlotRecorder log;

  // The same number comes back, not a duplicate, so handed_over stays the only owner and the
  // result is not wrapped.
  EXPECT_EQ(zu_sock_server_create(name.c_str(), 1, 3), handed_over.get());

  EXPECT_TRUE(is_listening(handed_over.get()));
  EXPECT_TRUE(is_close_on_exec(handed_over.get()));
  EXPECT_TRUE(log.lines().empty());
}

TEST(SockEndpoint, InitVariableUnusable) {
  struct Case {
    const char *name;
    const char *value;  // nullptr: not set
    int logged_fd;
    int error;
  };
  // A number that fits an int is logged as it stands, one that cannot be read as -1. 4294967298 is
  // 2^32 + 2: cut to 32 bits it would name descriptor 2, standard error, so the range has to be
  // checked before narrowing.
  const Case cases[] = {
      {"missing", nullptr, -1, ENOENT},
      {"negative", "-3", -3, EBADF},
      {"minus one", "-1", -1, EBADF},
      {"beyond long", "99999999999999999999", -1, ERANGE},
      {"beyond int", "4294967298", -1, ERANGE},
      // No digits would read as descriptor 0, which the library would then
      // listen on and close although it never belonged to the service.
      {"empty", "", -1, EINVAL},
      {"no digits", "abc", -1, EINVAL},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = unique_socket_name("unusable");
    std::unique_ptr<EnvVar> variable;
    // Held by pointer because the missing case must leave the variable unset; a set one is removed
    // at the end of its pass.
    if (c.value != nullptr) variable = std::make_unique<EnvVar>("ANDROID_SOCKET_" + name, c.value);
    SlotRecorder log;

    errno = 0;
    EXPECT_EQ(zu_sock_server_create(name.c_str(), 1, 3), -1);
    EXPECT_EQ(errno, c.error);

    EXPECT_EQ(log.lines(), std::vector<SlotLine>{open_failure(name, c.logged_fd, c.error)});
  }
}

// While alive, the process can open no further descriptor: the soft limit
// is the lowest free descriptor number.
class NoFreeDescriptor {
 public:
  // dup returns the lowest free number and close frees it again. The limit is one above the
  // highest number allowed: if dup gives 7, a request for 7 now fails with EMFILE, while open
  // descriptors go on working.
  NoFreeDescriptor() {
    getrlimit(RLIMIT_NOFILE, &saved_);
    int lowest = dup(STDERR_FILENO);
    close(lowest);
    rlimit limit = saved_;
    limit.rlim_cur = static_cast<rlim_t>(lowest);
    EXPECT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);
  }
  // Only the soft limit was lowered, so raising it back to the saved value needs no privilege.
  ~NoFreeDescriptor() { setrlimit(RLIMIT_NOFILE, &saved_); }
  NoFreeDescriptor(const NoFreeDescriptor &) = delete;
  NoFreeDescriptor &operator=(const NoFreeDescriptor &) = delete;

 private:
  rlimit saved_;
};

TEST(SockEndpoint, NoDescriptorForTheSocket) {
  const std::string unbound = unique_socket_name("no_fd_server");
  const std::string listening = unique_socket_name("no_fd_client");
  // Made before the limit applies, so that the client has a server to reach and lacks nothing but
  // a descriptor.
  UniqueFd server(zu_sock_server_create(listening.c_str(), 0, 4));
  ASSERT_GE(server.get(), 0);
  SlotRecorder log;
  {
    NoFreeDescriptor limit;
    errno = 0;
    EXPECT_EQ(zu_sock_server_create(unbound.c_str(), 0, 4), -1);
    EXPECT_EQ(errno, EMFILE);
    errno = 0;
    EXPECT_EQ(zu_sock_client_connect(listening.c_str(), 0), -1);
    EXPECT_EQ(errno, EMFILE);
  }
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{open_failure(unbound, -1, EMFILE), connect_failure(listening, EMFILE)}));
}

TEST(SockEndpoint, InitVariableNameKeepsFortyEightCharactersOfTheName) {
  const std::string name(50, 'n');
  UniqueFd handed_over(unlistened_socket());
  ASSERT_GE(handed_over.get(), 0);
  // Only the first 48 of the 50 characters are in the variable's name; a lookup with all 50 would
  // find nothing and return -1.
  EnvVar variable("ANDROID_SOCKET_" + name.substr(0, 48), std::to_string(handed_over.get()));
  EXPECT_EQ(zu_sock_server_create(name.c_str(), 1, 3), handed_over.get());
}

TEST(SockEndpoint, InitSocketThatCannotListenIsClosed) {
  const std::string name = unique_socket_name("dgram");
  // A datagram socket can be bound but not listened on. It is kept as a plain int because the
  // library closes it on this failure, and an owner here would close the number again.
  int handed_over = unlistened_socket(SOCK_DGRAM);
  ASSERT_GE(handed_over, 0);
  EnvVar variable("ANDROID_SOCKET_" + name, std::to_string(handed_over));
  SlotRecorder log;

  errno = 0;
  EXPECT_EQ(zu_sock_server_create(name.c_str(), 1, 3), -1);
  EXPECT_EQ(errno, EOPNOTSUPP);

  EXPECT_FALSE(is_open(handed_over));
  EXPECT_EQ(log.lines(), std::vector<SlotLine>{skt(ZU_LOG_ERROR, "(ERROR) android socket[" + name +
                                                                     "] can not listen, err:" + strerror(EOPNOTSUPP))});
}

TEST(SockEndpoint, CloseOnExecFailureOnlyWarns) {
  const std::string name = unique_socket_name("closed");
  // A descriptor number that is not open: marking it fails, and so does listen.
  int fd;
  {
    // The end of the scope closes the socket. Its number stays unused only while nothing else
    // opens a descriptor before the call.
    UniqueFd probe(unlistened_socket());
    fd = probe.get();
  }
  EnvVar variable("ANDROID_SOCKET_" + name, std::to_string(fd));
  SlotRecorder log;

  EXPECT_EQ(zu_sock_server_create(name.c_str(), 1, 3), -1);

  const std::string ebadf = strerror(EBADF);
  // The order matters: the failed marking is logged and passed over, and it is the failed listen
  // after it that ends the call with -1.
  EXPECT_EQ(log.lines(), (std::vector<SlotLine>{
                             skt(ZU_LOG_WARN, "(WARNING) Can't set fd:" + std::to_string(fd) + " to FD_CLOEXEC, err:" + ebadf),
                             skt(ZU_LOG_ERROR, "(ERROR) android socket[" + name + "] can not listen, err:" + ebadf),
                         }));
}

}  // namespace
