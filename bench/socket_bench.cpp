// One-message receive of libzu, alone and after libzu's send, against a
// plain send and recv of the same small messages, on the same local stream
// socket pair.
#include <android/log.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "zu/io.h"
#include "zu/log.h"

extern "C" int __system_property_set(const char *name, const char *value);

namespace {

constexpr char kMessage[] = "zuattach:1,\"ims\",0,0";  // sent with its NUL
constexpr int kBufferSize = 1024;

class SocketPair {
 public:
  SocketPair() { socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds_); }
  ~SocketPair() {
    close(fds_[0]);
    close(fds_[1]);
  }
  SocketPair(const SocketPair &) = delete;
  SocketPair &operator=(const SocketPair &) = delete;
  int sender() const { return fds_[0]; }
  int receiver() const { return fds_[1]; }

 private:
  int fds_[2];
};

void send_message(int fd) {
  if (send(fd, kMessage, sizeof kMessage, 0) != sizeof kMessage) abort();
}

void receive_messages_libzu(benchmark::State &state) {
  SocketPair pair;
  char buffer[kBufferSize];
  int length = 0;
  for (auto _ : state) {
    send_message(pair.sender());
    if (zu_sock_recv(pair.receiver(), "zud_bench", buffer, kBufferSize, &length, nullptr,
                     ZU_SOCK_RECV_MESSAGE) != 0 ||
        length != sizeof kMessage) {
      state.SkipWithError("message not received whole");
      break;
    }
  }
}

// The sender's half too: the text sent by zu_sock_send with its NUL.
void send_receive_libzu(benchmark::State &state) {
  SocketPair pair;
  char buffer[kBufferSize];
  int length = 0;
  for (auto _ : state) {
    if (zu_sock_send(pair.sender(), "zud_bench", kMessage, 0) != 0 ||
        zu_sock_recv(pair.receiver(), "zud_bench", buffer, kBufferSize, &length, nullptr,
                     ZU_SOCK_RECV_MESSAGE) != 0 ||
        length != sizeof kMessage) {
      state.SkipWithError("message not received whole");
      break;
    }
  }
}

void drop_line(const struct __android_logger_data *, const char *) {}

// The transport alone: every log slot silenced.
void message_recv_libzu(benchmark::State &state) {
  zu_log_disable();
  receive_messages_libzu(state);
  zu_log_enable();
}
BENCHMARK(message_recv_libzu);

void message_send_recv_libzu(benchmark::State &state) {
  zu_log_disable();
  send_receive_libzu(state);
  zu_log_enable();
}
BENCHMARK(message_send_recv_libzu);

// As a release build runs it: the traffic line printed at the default
// level, to a logger that drops it.
void message_recv_libzu_logged(benchmark::State &state) {
  __system_property_set("ro.build.type", "user");
  __android_log_set_minimum_priority(ANDROID_LOG_VERBOSE);
  __android_log_set_logger(drop_line);
  zu_log_switch_lv(2);  // a change of level sets every slot anew
  zu_log_switch_lv(1);
  receive_messages_libzu(state);
}
BENCHMARK(message_recv_libzu_logged);

void message_recv_plain(benchmark::State &state) {
  SocketPair pair;
  char buffer[kBufferSize];
  for (auto _ : state) {
    send_message(pair.sender());
    if (recv(pair.receiver(), buffer, kBufferSize, 0) != sizeof kMessage) {
      state.SkipWithError("message not received whole");
      break;
    }
  }
}
BENCHMARK(message_recv_plain);

// The least a receive of exactly one message pays on a stream socket, which
// keeps no boundaries: a peek to find the NUL, then a take of that many bytes.
void message_recv_peek_take(benchmark::State &state) {
  SocketPair pair;
  char buffer[kBufferSize];
  for (auto _ : state) {
    send_message(pair.sender());
    ssize_t peeked = recv(pair.receiver(), buffer, kBufferSize - 1, MSG_PEEK);
    if (peeked <= 0) abort();
    size_t length = strnlen(buffer, static_cast<size_t>(peeked)) + 1;
    if (recv(pair.receiver(), buffer, length, 0) != sizeof kMessage) {
      state.SkipWithError("message not received whole");
      break;
    }
  }
}
BENCHMARK(message_recv_peek_take);

}  // namespace

BENCHMARK_MAIN();
