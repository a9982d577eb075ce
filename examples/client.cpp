// A client of the server example, in C++: connects to the server's socket,
// sends each line given as a message, and prints each answer on a line of
// its own. zu::unique_fd closes the socket, zu::message_reader puts long
// answers back together. The server may not listen yet: the connection is
// tried for up to 5 s.
//
// Usage: client NAME LINE...
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <zu/zu.hpp>

int main(int argc, char **argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: client NAME LINE...\n");
    return 2;
  }
  const char *name = argv[1];
  zu::unique_fd fd;
  for (int attempt = 0; attempt < 250 && !fd; ++attempt) {
    fd.reset(zu_sock_client_connect(name, 0));
    if (!fd) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!fd) return 1;

  zu::message_reader reader(fd.get(), name);
  std::string reply;
  for (int i = 2; i < argc; ++i) {
    if (zu_sock_send(fd.get(), name, argv[i], 0) != 0) return 1;
    if (reader.receive(reply) != zu::message_reader::result::message) return 1;
    std::puts(reply.c_str());
  }
  return 0;
}
